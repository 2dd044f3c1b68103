// The browsers' common cell drawing: see browse_cells_x.h.
#include "image_browser/browse_cells_x.h"

#include <X11/Xutil.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "iconio/qiconio.h"
#include "motifc/xglobals.h"

namespace {

// Draws the browsers' cells into a window or pixmap: folder cells, image cells with icon, caption
// band and texts, and single text lines; it also finds or makes the scroll bar beside a drawing
// area. The cell functions first call initBrowserColours, which makes the graphics context, pixel
// values and pictures once, then draw shapes through that context and text through one shared
// XftDraw. setCaptionDrawable points the XftDraw at the target and has to run before any text is
// drawn. A clip set on it stays in force, so each cell removes its own at the end. These constants
// index gPixel.
enum { kBlack, kWhite, kGrey, kBilevel, kRgb, kRgbAlpha, kVector, kYellow, kRed, kColourCount };
unsigned long gPixel[kColourCount];
bool gMade = false;
GC gGC = nullptr;
XftDraw *gDraw = nullptr;
// The drawable gDraw points at now; setCaptionDrawable compares against it to skip needless
// changes.
Drawable gDrawTarget = 0;
// Stay 0 when the file cannot be loaded or the display depth is below 15; the cells then leave the
// picture out.
Pixmap gFolderPicture = 0, gVectorPicture = 0;
// Handed in by setImageBrowseXftResources and not freed here. With both null, text has width 0 and
// is not drawn.
XftFont *gNormal = nullptr, *gSmall = nullptr;
XftColor *gColour = nullptr;
XftColor gRedText{};
bool gRedMade = false;

XftFont *smallFont() { return gSmall ? gSmall : gNormal; }

// Measures the advance, not the inked box, so trailing blanks count. Without a font the result is
// 0, which makes any name seem to fit.
int textWidth(XftFont *font, const std::string &text) {
    if (!font || text.empty()) return 0;
    XGlyphInfo info;
    XftTextExtentsUtf8(displayGlobals.display, font, reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()),
                       &info);
    return info.xOff;
}

// Draws on whatever drawable gDraw was last pointed at, under its current clip; y is the baseline,
// not the top of the line.
void drawText(XftFont *font, XftColor *colour, int x, int baseline, const std::string &text) {
    if (!gDraw || !font || !colour || text.empty()) return;
    XftDrawStringUtf8(gDraw, colour, font, x, baseline, reinterpret_cast<const FcChar8 *>(text.data()),
                      int(text.size()));
}

void fill(Drawable d, int colour, int x, int y, int w, int h) {
    // A negative size cast to unsigned would become a huge rectangle, so empty and negative sizes
    // stop here.
    if (w <= 0 || h <= 0) return;
    XSetForeground(displayGlobals.display, gGC, gPixel[colour]);
    XFillRectangle(displayGlobals.display, d, gGC, x, y, unsigned(w), unsigned(h));
}

// XDrawRectangle touches one pixel more than w and h each way, so the cells pass width - 1 and
// height - 1 to keep the right and bottom lines inside.
void frame(Drawable d, int colour, int x, int y, int w, int h) {
    XSetForeground(displayGlobals.display, gGC, gPixel[colour]);
    XDrawRectangle(displayGlobals.display, d, gGC, x, y, unsigned(std::max(0, w)), unsigned(std::max(0, h)));
}

// Needs gPixel filled and the icon base folder set. A failed load prints the path and gives 0 in
// place of Motif's own marker, so callers can test the result simply.
Pixmap picture(const char *name) {
    Screen *screen = ScreenOfDisplay(displayGlobals.display, displayGlobals.screen);
    const std::string path = std::string(getIconBaseDir()) + "/icons/" + name;
    Pixmap p = XmGetPixmapByDepth(screen, const_cast<char *>(path.c_str()), gPixel[kBlack],
                                  displayGlobals.depth == 16 ? 0xffff : 0xffffff, displayGlobals.depth);
    if (p == XmUNSPECIFIED_PIXMAP) {
        std::printf("%s???\n", path.c_str());
        return 0;
    }
    return p;
}

}  // namespace

// Channels must lie in 0 .. 255, as nothing is masked. At depth 16, (224, 224, 255) becomes 28, 56
// and 31, packed as 0xE71F; otherwise it is 0xE0E0FF.
unsigned long pixelOfRGB(int r, int g, int b) {
    if (displayGlobals.depth == 16)
        return ((unsigned long)(r >> 3) << 11) | ((unsigned long)(g >> 2) << 5) | (unsigned long)(b >> 3);
    return ((unsigned long)r << 16) + ((unsigned long)g << 8) + (unsigned long)b;
}

// Keeps the pointers only: the fonts and the colour must outlive all drawing, or be replaced by
// another call.
void setImageBrowseXftResources(XftFont *normal, XftFont *small, XftColor *colour) {
    gNormal = normal;
    gSmall = small;
    gColour = colour;
}

void drawBrowseText(Drawable d, int x, int y, const std::string &text) {
    XftDraw *draw = setCaptionDrawable(d);
    // A clip left by earlier drawing would cut this text, so it is lifted first.
    if (draw) XftDrawSetClip(draw, nullptr);
    drawText(smallFont(), gColour, x, y, text);
}

int browseCaptionLineHeight() {
    XftFont *f = smallFont();
    return f ? f->ascent + f->descent : 12;
}

void initBrowserColours() {
    // Without a display nothing is marked as made, so a later call tries again. Once gMade is set
    // there is no second try, not even for pictures that failed to load.
    if (gMade || !displayGlobals.display) return;
    gMade = true;
    // The rows follow the order of the colour enum; a new colour goes into both at the same place.
    const int rgb[kColourCount][3] = {{0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {224, 224, 224}, {255, 224, 224},
                                      {224, 224, 255}, {255, 224, 255}, {255, 255, 0},   {255, 0, 0}};
    for (int i = 0; i < kColourCount; ++i) gPixel[i] = pixelOfRGB(rgb[i][0], rgb[i][1], rgb[i][2]);
    gGC = XCreateGC(displayGlobals.display, displayGlobals.root, 0, nullptr);
    XSetForeground(displayGlobals.display, gGC, gPixel[kBlack]);
    XSetBackground(displayGlobals.display, gGC, gPixel[kWhite]);
    // The pictures need a true-colour display (16 bits and up); the programs
    // refuse others at start-up.
    if (displayGlobals.depth < 15) return;
    gFolderPicture = picture("folder-32.png");
    gVectorPicture = picture("vector.png");
}

// The rectangle is in the drawable's coordinates. A negative width or height becomes 0, which lets
// no text through.
void setXftClipRect(XftDraw *draw, int x, int y, int width, int height) {
    if (!draw) return;
    XRectangle clip{short(x), short(y), static_cast<unsigned short>(std::max(0, width)),
                    static_cast<unsigned short>(std::max(0, height))};
    XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
}

XftDraw *setCaptionDrawable(Drawable d) {
    // A null drawable leaves the target as it was and returns the present XftDraw, which is null
    // before the first real call.
    if (!displayGlobals.display || !d) return gDraw;
    if (!gDraw) gDraw = XftDrawCreate(displayGlobals.display, d, displayGlobals.visual, displayGlobals.colormap);
    else if (gDrawTarget != d) XftDrawChange(gDraw, d);
    gDrawTarget = d;
    return gDraw;
}

// Paints an edge x edge square at (x + 1, y + 1), leaving the cell's outermost pixels to the
// frame. The palette is used for status 1 only. When the renderer refuses the icon, the square is
// filled white.
void drawBrowseIconImage(Drawable d, const unsigned char *icon, int packedLength, int status, int iconWidth,
                         int iconHeight, const unsigned char *iconWord, int edge, int x, int y, int, int noRepeat,
                         int paletteCount) {
    Display *dpy = displayGlobals.display;
    if (!dpy || edge <= 0) return;
    initBrowserColours();
    // The square in the display's pixel layout (16 bits: 5-6-5, else
    // 0x00RRGGBB words), white where the icon does not reach, drawn by the
    // icon library's renderer.
    const int depth = displayGlobals.depth;
    const int bytesPerPixel = depth == 16 ? 2 : 4;
    if (depth < 15) {
        fill(d, kWhite, x + 1, y + 1, edge, edge);
        return;
    }
    // Kept between calls so that drawing many cells reuses the storage. XCreateImage does not copy
    // it, so it must stay unchanged until XPutImage has run.
    static std::vector<char> data;
    data.assign(size_t(edge) * size_t(edge) * size_t(bytesPerPixel), char(0xff));
    if (bytesPerPixel == 4)
        for (size_t i = 3; i < data.size(); i += 4) data[i] = 0;
    // Palette entries at or past the icon's count show white.
    unsigned char palette[768];
    std::memset(palette, 255, sizeof palette);
    // Three bytes per entry; the clamp to 256 entries keeps the copy within the 768 bytes.
    if (status == 1 && iconWord) std::memcpy(palette, iconWord, size_t(std::clamp(paletteCount, 0, 256)) * 3);
    if (!renderBrowseIconImage(icon, packedLength, status, iconWidth, iconHeight, status == 1 && iconWord ? palette : nullptr,
                               edge, 1, edge, noRepeat, bytesPerPixel, reinterpret_cast<unsigned char *>(data.data()),
                               edge * bytesPerPixel)) {
        fill(d, kWhite, x + 1, y + 1, edge, edge);
        return;
    }
    XImage *img = XCreateImage(dpy, displayGlobals.visual, unsigned(depth), ZPixmap, 0, data.data(), unsigned(edge),
                               unsigned(edge), bytesPerPixel * 8, edge * bytesPerPixel);
    if (!img) return;
    // The renderer writes native words; the image says which order X reads.
    img->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    XPutImage(dpy, d, gGC, img, 0, 0, x + 1, y + 1, unsigned(edge), unsigned(edge));
    // XDestroyImage frees the image's data, but this memory belongs to the vector, so it is
    // detached first.
    img->data = nullptr;
    XDestroyImage(img);
}

// Paints from back to front: white ground, counts, name, folder picture, frame. A null name gives
// a blank white cell without a frame, and counts of 0 or less are not drawn.
void drawFolderCell(Drawable d, const char *name, int x, int y, int width, int height, int count1, int count2) {
    Display *dpy = displayGlobals.display;
    if (!dpy) return;
    initBrowserColours();
    fill(d, kWhite, x, y, width, height);
    if (!name) return;
    // Half the width serves both directions, so the picture sits in the middle of the square at
    // the cell's top. In a cell 100 wide it covers 34 .. 65 each way.
    const int m = width / 2;
    XftDraw *draw = setCaptionDrawable(d);
    setXftClipRect(draw, x, y, width, height);
    XftFont *normal = gNormal ? gNormal : smallFont(), *small = smallFont();
    const int lh = browseCaptionLineHeight();
    const int smallDescent = small ? small->descent : 3, normalDescent = normal ? normal->descent : 3;
    char text[32];
    if (count1 > 0) {
        std::snprintf(text, sizeof text, "%d", count1);
        drawText(normal, gColour, x + m + width / 4 - 10, y + m - 1 + lh / 2, text);
    }
    if (count2 > 0) {
        std::snprintf(text, sizeof text, "%d", count2);
        drawText(normal, gColour, x + m - 10, y + m - 1 + lh + smallDescent + 16, text);
    }
    const std::string n = name;
    // The 3 pixels are the left inset of 2 and one spare: at width 100 a name of up to 97 pixels
    // fits. The normal font is tried first, then the small one, then two small lines.
    if (textWidth(normal, n) + 3 <= width) {
        drawText(normal, gColour, x + 2, y + height - 2 - normalDescent, n);
    } else if (textWidth(small, n) + 3 <= width) {
        drawText(small, gColour, x + 2, y + height - 2 - smallDescent, n);
    } else {
        // The halves are not measured again; one still too wide is cut by the clip.
        const size_t at = splitFolderName(n);
        drawText(small, gColour, x + 2, y + height - 2 - 2 * smallDescent - lh, n.substr(0, at));
        drawText(small, gColour, x + 2, y + height - 2 - smallDescent, n.substr(at));
    }
    if (draw) XftDrawSetClip(draw, nullptr);
    if (gFolderPicture) XCopyArea(dpy, gFolderPicture, d, gGC, 0, 0, 32, 32, x + m - 16, y + m - 16);
    frame(d, kGrey, x, y, width - 1, height - 1);
}

// Flags are the display word, plus kImageCursorCell for the cell under the cursor. A null record
// blanks the cell, with no frame. The frame comes after icon and captions so that neither covers
// it.
void drawImageIconCell(Drawable d, const BrowseImageRecord *record, int x, int y, int width, int height, int flags) {
    Display *dpy = displayGlobals.display;
    if (!dpy) return;
    initBrowserColours();
    const int n = imageCaptionLines(flags);
    if (!record) {
        fill(d, kWhite, x, y, width, height);
        return;
    }
    const BrowseImageRecord &r = *record;
    const bool noPicture = !r.icon || (r.iconWidth == 0 && r.iconHeight == 0);
    // The icon's edge is width - 2, one pixel in from each side. A colour count of 0 stands for
    // 256.
    drawBrowseIconImage(d, r.icon, r.packedLength, r.iconType, r.iconWidth, r.iconHeight, r.iconPalette, width - 2, x,
                        y, width, !(flags & kImageRepeat), r.colours ? r.colours : 256);
    // A vector file without an icon gets the 120 x 120 picture centred on the icon square: at
    // width 200 it starts 40 pixels in.
    if (r.format == kVectorFormat && noPicture && gVectorPicture)
        XCopyArea(dpy, gVectorPicture, d, gGC, 0, 0, 120, 120, x + width / 2 - 60, y + width / 2 - 60);
    // The band below the icon square down to the frame.
    fill(d, kWhite, x, y + width, width, height - width);
    XftDraw *draw = setCaptionDrawable(d);
    XftFont *small = smallFont();
    const int lh = browseCaptionLineHeight(), ascent = small ? small->ascent : lh;
    if (n > 0) {
        setXftClipRect(draw, x, y, width, height);
        int band = kWhite;
        switch (r.colourType) {
        case 0: band = kBilevel; break;
        case 2: band = kRgb; break;
        case 7: band = kRgbAlpha; break;
        default: break;
        }
        if (r.format == kVectorFormat) band = kVector;
        // The later tests win: vector replaces the colour type's band, and the cursor's yellow
        // replaces both.
        if (flags & kImageCursorCell) band = kYellow;
        // The band ends just above the bottom frame line. With height 160, three lines and line
        // height 12, it starts at 123 and fills rows 123 .. 158.
        const int top = y + height - 1 - n * lh;
        fill(d, band, x, top, width, n * lh);
        const std::vector<std::string> subs = imageSubFolderLines(r, flags);
        for (size_t k = 0; k < subs.size(); ++k) {
            const int t = y + 1 + int(k) * lh;
            // These lines lie over the icon, so each gets a white ground as wide as its text,
            // limited to width - 2 to stay inside the frame.
            fill(d, kWhite, x + 1, t, std::min(width - 2, textWidth(small, subs[k]) + 3), lh);
            drawText(small, gColour, x + 2, t + ascent, subs[k]);
        }
        const std::vector<std::string> lines = imageCaptionLines(r, flags);
        int k = 0;
        // This order has to match the order in which imageCaptionLines returns its texts: k moves
        // on only for bits that are set, so a mismatch would put texts on the wrong lines or read
        // past the end.
        for (int bit : {kImageNameLine, kImageSizeLine, kImageFileSizeLine, kImageDateLine}) {
            if (!(flags & bit)) continue;
            const std::string &text = lines[size_t(k)];
            const int t = top + k * lh;
            ++k;
            const int w = textWidth(small, text);
            if (bit == kImageFileSizeLine) {
                // The file size is set to the right, ending 4 pixels before the cell's edge.
                drawText(small, gColour, x + width - w - 4, t + ascent, text);
                continue;
            }
            if (bit == kImageNameLine || bit == kImageSizeLine) fill(d, band, x, t, std::min(width, w + 3), lh);
            drawText(small, gColour, x + 2, t + ascent, text);
        }
        if (draw) XftDrawSetClip(draw, nullptr);
    }
    frame(d, kGrey, x, y, width - 1, height - 1);
    if (r.iconType == kStatusUnreadable) {
        // Allocated at the first unreadable record. If that fails the message is left out, and the
        // next such cell tries again.
        if (!gRedMade && displayGlobals.display) {
            XRenderColor red{0xffff, 0, 0, 0xffff};
            gRedMade = XftColorAllocValue(dpy, displayGlobals.visual, displayGlobals.colormap, &red, &gRedText);
        }
        // Message 291 on one line from (x + 1, y + height / 4), as wide as the
        // cell, in the host's font list (the Xft font without one).
        const std::string text = imageBrowseMessage(291);
        XmFontList list = imageBrowseHost.fontList ? imageBrowseHost.fontList() : nullptr;
        if (list && gRedMade) {
            XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
            XRectangle clip{short(x), short(y), static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
            // Motif takes its colour from the graphics context. The red may stay there, since fill
            // and frame set their own colour each time.
            XSetForeground(dpy, gGC, gRedText.pixel);
            XmStringDraw(dpy, d, list, s, gGC, Position(x + 1), Position(y + height / 4), Dimension(width),
                         XmALIGNMENT_BEGINNING, XmSTRING_DIRECTION_L_TO_R, &clip);
            XmStringFree(s);
        } else if (XftFont *font = gNormal ? gNormal : small; draw && font && gRedMade) {
            setXftClipRect(draw, x, y, width, height);
            // Xft wants the baseline where XmStringDraw takes the top, hence the added ascent.
            drawText(font, &gRedText, x + 1, y + height / 4 + font->ascent, text);
            XftDrawSetClip(draw, nullptr);
        }
    }
}

// Climbs from the area to its nearest scrolled window and uses that window's vertical bar, making
// one if it has none. Returns null, with nothing registered, when there is no such ancestor. A bar
// made here is returned unmanaged. Call it once per bar: Xt would add the callbacks a second time
// and run them twice.
Widget takeBrowseScrollBar(Widget area, const char *name, XtCallbackProc scrolled, XtEventHandler pressed) {
    Widget parent = area ? XtParent(area) : nullptr;
    while (parent && !XmIsScrolledWindow(parent)) parent = XtParent(parent);
    if (!parent) return nullptr;
    Widget bar = nullptr;
    XtVaGetValues(parent, XmNverticalScrollBar, &bar, nullptr);
    if (!bar) {
        bar = XmCreateScrollBar(parent, const_cast<char *>(name), nullptr, 0);
        XtVaSetValues(bar, XmNorientation, XmVERTICAL, nullptr);
        XtVaSetValues(parent, XmNverticalScrollBar, bar, nullptr);
    }
    // Motif falls back to the value-changed callback for an action whose own list is empty. With
    // all of them registered, each action reaches `scrolled` under its own reason.
    for (const char *r : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback, XmNdecrementCallback,
                          XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback, XmNtoBottomCallback})
        XtAddCallback(bar, r, scrolled, nullptr);
    XtAddEventHandler(bar, ButtonPressMask, False, pressed, nullptr);
    return bar;
}
