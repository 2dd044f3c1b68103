// The rulers beside the fabric view (slots 1 and 2) and their corner box
// (slot 3): ticks and labels in threads or length, the repeat bars, the
// picture's end with its texts, the XOR pointer, and the clicks.
#include "simulation/view/fabric_view_x.h"

#include "simulation/render/geometry.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"

#include "colour/colour_tables.h"
#include "colour/pattern_x.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"

#include "motifc/shmimage.h"
#include "motifc/textutil.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/ruler_fonts.h"
#include "shell/slots.h"
#include "shell/texthelpers.h"

#include "qload_colour.h"

#include <Xm/TextF.h>
#include <Xm/Xm.h>

// Of the shell's services (their header also names the shell's zoom query).
int variantCount(int which);

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Position of the triangle now on each ruler, kept so that it can be erased by drawing it again.
// -1000 means no triangle; drawRuler leaves 0 when it finishes, which drawRulerPointer's q <= 0
// test also treats as nothing to erase.
int rulerPointerPos[2] = {-1000, -1000};

std::string rulerTexts[2];

namespace {

// The rulers' contexts, text colour and draw object, made once with the
// first ruler drawn; the font is the shell's (opened with the interface's
// other Xft fonts).
void makeGCs(Widget w) {
    RulerFonts &f = rulerFonts;
    Display *dpy = XtDisplay(w);
    Window win = XtWindow(w);
    // The background context stands for all five: they are made together, so this one test covers
    // them. The font, colour and draw object have tests of their own because they can exist or
    // fail separately.
    if (!f.background) {
        auto make = [&](int r, int g, int b) {
            GC gc = XCreateGC(dpy, win, 0, nullptr);
            XSetForeground(dpy, gc, pixelOfRgb(r, g, b));
            return gc;
        };
        // The ruler's own background (the interface's background colour).
        Pixel background = 0;
        XtVaGetValues(w, XmNbackground, &background, nullptr);
        f.background = XCreateGC(dpy, win, 0, nullptr);
        XSetForeground(dpy, f.background, background);
        f.bar = make(120, 160, 220);
        f.moreBar = make(230, 150, 60);
        f.tick = make(0, 0, 0);
        f.end = make(200, 0, 0);
    }
    // Opens a fallback font if none has been set yet; the text helpers below still cope if this
    // fails too.
    if (!f.font) f.font = XftFontOpenName(dpy, displayGlobals.screen, "Sans-9");
    // If the allocation fails, colourMade stays false, so the next drawing tries again and
    // drawText draws nothing until then.
    if (!f.colourMade) {
        const XRenderColor black{0, 0, 0, 0xffff};
        f.colourMade = XftColorAllocValue(dpy, displayGlobals.visual,
                                          displayGlobals.colormap, &black, &f.colour);
    }
    if (!f.draw)
        f.draw = XftDrawCreate(dpy, win, displayGlobals.visual, displayGlobals.colormap);
}

// Without a font, fixed guesses (an ascent of 10 pixels here, 6 pixels per byte in textWidth) keep
// the layout sums working.
int ascent() { return rulerFonts.font ? rulerFonts.font->ascent : 10; }
int textWidth(const char *s) {
    if (!rulerFonts.font) return int(strlen(s)) * 6;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(XtDisplay(topLevel), rulerFonts.font, reinterpret_cast<const FcChar8 *>(s), int(strlen(s)),
                       &extents);
    // xOff is the advance, not the inked width, so it includes the space the text takes up at its
    // ends.
    return extents.xOff;
}

// The ruler whose rulerTexts entry drawText adds to. drawRuler sets it; the corner box leaves it
// alone, so its text joins the entry of the ruler drawn last.
int textSide = 0;

// y is the text's baseline, not its top. The text is recorded in rulerTexts even when no font or
// colour lets it be drawn.
void drawText(Display *, Window win, int x, int y, const char *s) {
    RulerFonts &f = rulerFonts;
    if (f.draw && f.font && f.colourMade) {
        // One draw object serves both rulers and the corner, so it must be pointed at the right
        // window before each string.
        XftDrawChange(f.draw, win);
        XftDrawStringUtf8(f.draw, &f.colour, f.font, x, y, reinterpret_cast<const FcChar8 *>(s), int(strlen(s)));
    }
    rulerTexts[textSide & 1] += std::string(s) + "|";
}

Dimension sizeOf(Widget w, bool width) {
    // The variable must be a Dimension: XtVaGetValues writes a value of the resource's own size
    // through the pointer.
    Dimension d = 0;
    XtVaGetValues(w, width ? XmNwidth : XmNheight, &d, nullptr);
    return d;
}

// The simulation's margin before the pattern (viewThreadOffset threads) in
// view pixels of the side.
int simulationOffsetPixels(int side) {
    // The length is divided by 16 in whole numbers first, then multiplied in 64 bits so that a
    // large offset can't overflow. With an offset of 4, a length of 100 and a step of 2: 100 / 16
    // = 6, 4 * 6 = 24, 24 / 2 = 12 pixels.
    return int(int64_t(viewThreadOffset) * (threadPixelTables[side & 1].length / 16) / std::max(1, screenStep(side)));
}

// The value of the ruler at window position p along it.
int valueAt(int side, int p, int scale) {
    const ViewGeometry &g = viewGeometry;
    // A drag origin of 0 stands for no drag. During a drag, values count from the origin and the
    // scroll position is ignored.
    const bool dragging = rulerDragOrigin != 0;
    int pixel;
    // Turns the window position into a distance from the picture's start. The vertical ruler
    // counts upwards from the bottom: with height 400, scroll 50 and p = 390, the distance is 400
    // + 50 - 390 = 60.
    if (side == 0)
        pixel = dragging ? p - rulerDragOrigin : p + g.h;
    else
        pixel = dragging ? rulerDragOrigin - p : g.height + g.v - p;
    if (rulerMode == 1) {
        if (simulationShown) {
            // Negative results mean "before the start"; drawRuler draws no tick for them.
            if (pixel < 0) return -1000;
            // threadAtViewPixel takes a window position, so the scroll added above is taken off
            // again; without a drag this gives back p itself.
            const int t = threadAtViewPixel(side == 0 ? pixel - g.h : g.height - (pixel - g.v), side);
            return t / std::max(1, scale);
        }
        return weaveRulerValue(pixel, scale, dragging);
    }
    // Length mode.
    const double D = std::max(0.001, double(side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity));
    // Lengths count from the pattern's first thread, so the margin before it is taken off. In the
    // weave view that is threads times zoom: an offset of 4 at zoom 8 takes off 32 pixels. A drag
    // has its own zero and needs no correction.
    if (viewThreadOffset && !dragging && viewZoom >= 0)
        pixel -= simulationShown ? simulationOffsetPixels(side) : viewThreadOffset * std::max(1, viewZoom);
    if (pixel < 0) return -1;
    double v;
    if (!simulationShown) {
        return weaveRulerLength(pixel, scale, D, viewZoom, rulerUnitMetric());
    } else {
        // Here scale multiplies the value, giving finer units at scale 10, while the thread count
        // above is divided by it.
        const double R = screenResolution[side];
        v = cmToUnit(double(pixel) * scale * 2540.0 / R, rulerUnitMetric()) * 1000.0 /
            (screenScaleFactor(side) * std::max(1, viewZoomThousandths));
    }
    return v < 0 ? -1 : int(v);
}

// The scale and step follow the view alone: a drag moves the count's zero,
// not the ticks' density.
void scaleAndStepOfView(int side, int *scale, int *step);
void scaleAndStep(int side, int *scale, int *step) {
    // valueAt reads the drag origin from the global, so it is cleared for the measurement and must
    // be put back afterwards, or the drag in progress would lose its zero.
    const int origin = rulerDragOrigin;
    rulerDragOrigin = 0;
    scaleAndStepOfView(side, scale, step);
    rulerDragOrigin = origin;
}

void scaleAndStepOfView(int side, int *scale, int *step) {
    if (rulerMode == 1 && !simulationShown) {
        // The weave view's thread ruler depends on the zoom alone, so nothing needs to be sampled.
        weaveRulerScale(viewZoom, scale, step);
        return;
    }
    if (rulerMode == 1) {
        // Measured past the margin before the pattern.
        const int o = simulationOffsetPixels(side);
        auto at = [&](int px) { return valueAt(side, side == 0 ? px + o : viewGeometry.height - px - o, 1); };
        const int d0 = at(1);
        // Threads crossed in 99 pixels decide the density. A count of 12 gives scale 1 and step
        // 10; 3 gives scale 1 and step 5; 60 gives scale 10 and, as 60 / 10 = 6, step 10; 300
        // gives scale 100 and, as 300 / 100 = 3, step 5.
        int diff = at(100) - d0;
        *scale = diff > 25 ? 10 : 1;
        if (*scale == 10 && diff / 10 > 25) *scale = 100;
        *step = diff / *scale >= 4 ? 10 : 5;
        return;
    }
    // The margin is set to 0 while sampling, because valueAt would otherwise subtract it from
    // these small distances. It is restored at the end, so a return added in between would lose
    // it.
    const int offset = viewThreadOffset;
    viewThreadOffset = 0;
    // Cancels the scroll that valueAt adds, so px is the plain distance from the start on either
    // side.
    auto at = [&](int px, int sc) { return valueAt(side, side == 0 ? px - viewGeometry.h : viewGeometry.height + viewGeometry.v - px, sc); };
    *scale = at(30, 1) <= 0 ? 10 : 1;
    // Samples at 3, 10 and 50 pixels show how fast values grow. The later tests override the
    // earlier: samples 0, 2, 12 keep step 10; 0, 0, 4 give 5; 0, 0, 0 give 1; and 1, 4, 20 give
    // 50.
    const int P = at(3, *scale), Q = at(10, *scale), T = at(50, *scale);
    *step = 10;
    if (P > 0) *step = 50;
    if (Q <= 0) *step = 5;
    if (T <= 0) *step = 1;
    viewThreadOffset = offset;
}

bool designImageLoaded() {
    // The buffer must hold all rows before the renderer may read it; the product is taken as
    // size_t so that large images don't overflow an int. This test also decides whether the corner
    // box offers the image mode.
    const DesignImage &im = designImage;
    return im.width > 0 && im.height > 0 && im.bytesPerRow > 0 && im.imageType >= 0 && im.imageType <= 2 &&
           im.pixels.size() >= size_t(im.bytesPerRow) * size_t(im.height);
}

// Design-image mode: the strip of the design image that lies along the view,
// at the view's scale, through the off-screen image.
void drawDesignImageRuler(int side, Widget w, int L, int thick, int scroll) {
    XImage *img = offscreenImage.image;
    if (!img) return;
    const DesignImage &im = designImage;
    const double R = std::max(1, screenResolution[side]);
    const double D = side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
    // In the simulation the factor just turns thousandths into a ratio (2500 becomes 2.5); in the
    // weave view it also depends on thread density and screen resolution.
    const double f = simulationShown ? 0.001 : D * 0.254 / R;
    const float zoom = float(f * viewZoomThousandths);
    // Written as a negated test so that a NaN is turned away along with zero and negative zooms.
    if (!(zoom > 0)) return;
    // Filled for image type 1 when a palette exists; otherwise it stays all zero.
    uint8_t palette[768] = {};
    if (im.imageType == 1 && DesignPalette)
        for (int i = 0; i < 256; ++i) {
            palette[3 * i] = DesignPalette[i].screenR;
            palette[3 * i + 1] = DesignPalette[i].screenG;
            palette[3 * i + 2] = DesignPalette[i].screenB;
        }
    const int bpp = img->bits_per_pixel / 8;
    auto render = [&](int x, int y, int width, int rows, int yRef) {
        // The screen's resolutions divide, the image's multiply: one image
        // pixel is zoom x screen / image resolution pixels.
        renderRealImg(reinterpret_cast<unsigned char *>(img->data), img->bytes_per_line, bpp, x, y, width, rows, yRef,
                      std::max(1, screenResolution[0]), std::max(1, screenResolution[1]), im.pixels.data(),
                      im.bytesPerRow, im.width, std::min(im.height, kDesignImageMaxSide), im.imageType, palette,
                      std::max(1, im.dpiX), std::max(1, im.dpiY), zoom);
    };
    const Window win = XtWindow(w);
    if (side == 0) {
        // The strip can't be larger than the off-screen image it is rendered into, so both sizes
        // are clipped.
        const int width = std::min(L, img->width);
        const int rows = std::min(thick, kOffscreenHeight);
        render(scroll, 0, width, rows, rows);
        putSharedImage(win, 0, 0, 0, 0, unsigned(width), unsigned(rows));
        return;
    }
    const int width = std::min(thick, img->width);
    // The vertical view is anchored at the picture's bottom. With content 1000, scroll 100 and L =
    // 400, the strip starts at picture row 500. The result is negative when the picture is shorter
    // than the view.
    const int first = viewContentHeight - scroll - L;
    // The off-screen image holds kOffscreenHeight rows, so a tall ruler goes out in bands; each
    // band must be put into the window before the next overwrites it.
    for (int b = 0; b < L; b += kOffscreenHeight) {
        const int rows = std::min(kOffscreenHeight, L - b);
        render(0, first + b, width, rows, viewContentHeight);
        putSharedImage(win, 0, 0, 0, b, unsigned(width), unsigned(rows));
    }
}

}  // namespace

int rulerValueAt(int side, int p, int scale) { return valueAt(side & 1, p, scale); }
void rulerScaleAndStep(int side, int *scale, int *step) { scaleAndStep(side & 1, scale, step); }

// Repaints one ruler from viewGeometry, which the caller must have refreshed with
// readViewGeometry. The passes overlap, so their order matters: background, repeat bars, end line,
// then ticks and labels on top.
void drawRuler(int side) {
    side &= 1;
    Widget w = slot(side == 0 ? kSlotRulerH : kSlotRulerV);
    if (!rulersShown || !w || !XtIsRealized(w)) return;
    // Without thread widths for this side, the simulation has no positions to measure.
    if (simulationShown && threadPixelTables[side].length <= 0) return;
    makeGCs(w);
    Display *dpy = XtDisplay(w);
    const Window win = XtWindow(w);
    const ViewGeometry &g = viewGeometry;
    const int L = side == 0 ? g.width : g.height;
    const int thick = rulerThickness > 0 ? rulerThickness : side == 0 ? sizeOf(w, false) : sizeOf(w, true);
    // The repaint wipes any pointer triangle, so its position is forgotten; otherwise the next XOR
    // would paint a stray triangle instead of erasing one.
    rulerPointerPos[side] = -1000;
    textSide = side;
    rulerTexts[side].clear();
    // 1. Design-image mode: the image's strip alone.
    if (rulerMode == 2 && designImageLoaded()) {
        drawDesignImageRuler(side, w, side == 0 ? g.width : g.height, thick,
                             side == 0 ? g.h : g.v);
        rulerPointerPos[side] = 0;
        return;
    }
    int scale = 1, step = 10;
    scaleAndStep(side, &scale, &step);
    // 2. Background.
    XFillRectangle(dpy, win, rulerFonts.background, 0, 0,
                   unsigned(side == 0 ? std::max(L, int(sizeOf(w, true))) : std::max(thick, int(sizeOf(w, true)))),
                   unsigned(side == 0 ? std::max(thick, int(sizeOf(w, false))) : std::max(L, int(sizeOf(w, false)))));
    // 3. Repeat bars: weave, pattern, side repeat.
    const int scroll = side == 0 ? g.h : g.v;
    const ViewSidePixels &px = viewSidePixels[side];
    const int lengths[3] = {px.weaveRepeat, px.patternRepeat, px.sideRepeat};
    const int third = std::max(1, thick / 3);
    for (int b = 0; b < 3; ++b) {
        // The visible part of a bar: a repeat of 300 pixels scrolled by 100 leaves 200, cut off at
        // the ruler's length.
        const int len = std::min(L, lengths[b] - scroll);
        // A repeat scrolled out of view must be skipped, since a negative length would turn into a
        // huge unsigned one.
        if (len <= 0) continue;
        // The side repeat gets its own colour when it is longer than both the weave and the
        // pattern repeat.
        GC gc = b == 2 && px.sideRepeat > px.weaveRepeat && px.sideRepeat > px.patternRepeat ? rulerFonts.moreBar : rulerFonts.bar;
        if (side == 0)
            XFillRectangle(dpy, win, gc, 0, b * third, unsigned(len), unsigned(third));
        else
            XFillRectangle(dpy, win, gc, b * third, L - len, unsigned(third), unsigned(len));
    }
    // 4. The picture's end inside the view.
    const int content = side == 0 ? viewContentWidth : viewContentHeight;
    // For the vertical ruler with content 300, scroll 50 and L = 400, the end lies at 400 - 250 =
    // row 150.
    const int endPos = side == 0 ? content - scroll : L - (content - scroll);  // column, or top row
    const bool endInside = side == 0 ? endPos < L : endPos > 0;
    if (endInside) {
        const int E = simulationExtent(side);
        const double D = std::max(0.001, double(side == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity));
        char length[64], threads[64];
        // The density counts threads per 10 cm, so 400 threads at density 200 make 400 * 10 / 200
        // = 20 cm before conversion to the chosen unit.
        const char *num = formatFloat(cmToUnit(E * 10.0 / D, rulerUnitMetric()), side == 0 ? 2 : 1);
        if (side == 0) {
            snprintf(length, sizeof length, "%s %s", num, unitNameInCm(rulerUnitMetric()));
            snprintf(threads, sizeof threads, "%d %s", E, message(184));
            XDrawLine(dpy, win, rulerFonts.end, endPos, 0, endPos, thick);
            // The quantity the ruler is counting goes on the tick labels' line at the top, and the
            // other one at the bottom edge.
            const bool threadMode = rulerMode == 1;
            drawText(dpy, win, endPos + 3, threadMode ? ascent() : thick - 2, threads);
            drawText(dpy, win, endPos + 3, threadMode ? thick - 2 : ascent(), length);
        } else {
            snprintf(length, sizeof length, "%s", num);
            snprintf(threads, sizeof threads, "%d", E);
            XDrawLine(dpy, win, rulerFonts.end, 0, endPos, thick, endPos);
            // The ruler's own quantity stands just above the end line, and the other one a text
            // height higher.
            const bool threadMode = rulerMode == 1;
            drawText(dpy, win, 1, threadMode ? endPos - 3 : endPos - 3 - ascent(), threads);
            drawText(dpy, win, 1, threadMode ? endPos - 3 - ascent() : endPos - 3, length);
        }
    }
    // 5. Ticks and labels.
    int previous = -2000;
    if (side == 0) {
        const int last = std::min(L, content - scroll);
        // Asks for the value at each pixel and draws a tick where it changes: at 8 pixels per
        // thread, that is one tick every 8 columns.
        for (int x = 0; x < last; ++x) {
            const int v = valueAt(0, x, scale);
            if (v == previous || v < 0) {
                previous = v;
                continue;
            }
            previous = v;
            const int t = rulerTickLength(v, rulerTickUnit);
            XDrawLine(dpy, win, rulerFonts.tick, x, thick - 1, x, thick - 1 - t);
            if (v % step == 0) {
                const char *label = rulerLabel(v, scale, rulerMode == 1);
                const int tw = textWidth(label);
                // A label is centred on its tick, moved right if it would start before 0, and
                // dropped if it would pass the end: at x = 490 with width 21 and L = 500, it would
                // reach 501.
                if (x - tw / 2 + tw < L) drawText(dpy, win, std::max(0, x - tw / 2), ascent(), label);
            }
        }
    } else {
        const int top = std::max(0, L - (content - scroll));
        // Runs upwards from the bottom because values grow that way, so each tick lands on the
        // lowest row of its value.
        for (int y = L - 1; y >= top; --y) {
            const int v = valueAt(1, y, scale);
            if (v == previous || v < 0) {
                previous = v;
                continue;
            }
            previous = v;
            const int t = rulerTickLength(v, rulerTickUnit);
            XDrawLine(dpy, win, rulerFonts.tick, thick - 1, y, thick - 1 - t, y);
            // A label is left out when its text would reach above the picture's end.
            if (v % step == 0 && y - ascent() >= top) drawText(dpy, win, 1, y - 1, rulerLabel(v, scale, rulerMode == 1));
        }
    }
    rulerPointerPos[side] = 0;
}

void drawRulerCorner() {
    Widget w = slot(kSlotRulerCorner);
    if (!rulersShown || !w || !XtIsRealized(w)) return;
    makeGCs(w);
    Display *dpy = XtDisplay(w);
    const int thick = sizeOf(w, true);
    XFillRectangle(dpy, XtWindow(w), rulerFonts.background, 0, 0, sizeOf(w, true), sizeOf(w, false));
    // The corner names what the rulers count: the length unit in mode 0, the thread word in mode
    // 1, nothing beside the design image.
    const char *text = rulerMode == 0 ? unitNameInCm(rulerUnitMetric()) : rulerMode == 1 ? message(184) : "";
    drawText(dpy, XtWindow(w), (thick - textWidth(text)) / 2 + 2, int(sizeOf(w, false)) - 2, text);
}

void redrawRulers() {
    if (!rulersShown) return;
    // The drawing functions read the shared geometry without refreshing it, so this must come
    // first.
    readViewGeometry();
    drawRuler(0);
    drawRuler(1);
    drawRulerCorner();
}

void drawRulerPointer(int side, int p) {
    side &= 1;
    Widget w = slot(side == 0 ? kSlotRulerH : kSlotRulerV);
    if (!w || !XtIsRealized(w)) return;
    makeGCs(w);
    Display *dpy = XtDisplay(w);
    // XOR makes a second drawing of the same triangle erase the first without repainting the
    // ruler. The context is also the one for the side-repeat bar, so it must be set back to GXcopy
    // before returning.
    XSetFunction(dpy, rulerFonts.moreBar, GXxor);
    auto triangle = [&](int q) {
        if (q <= 0) return;
        XPoint pts[3];
        if (side == 0)
            pts[0] = {short(q - 5), 15}, pts[1] = {short(q + 5), 15}, pts[2] = {short(q), 25};
        else
            pts[0] = {15, short(q - 5)}, pts[1] = {15, short(q + 5)}, pts[2] = {25, short(q)};
        XFillPolygon(dpy, XtWindow(w), rulerFonts.moreBar, pts, 3, Convex, CoordModeOrigin);
    };
    // The old triangle goes before the new position is stored; after that its place would be lost.
    if (rulerPointerPos[side] != -1000) triangle(rulerPointerPos[side]);
    const ViewGeometry &g = viewGeometry;
    const int L = side == 0 ? g.width : g.height;
    // The pointer is kept to the part of the ruler the picture covers. Horizontally, with L = 500,
    // content 450 and scroll 100, positions from 350 are outside; vertically, with L = 400,
    // content 300 and scroll 50, 150 to 399 are inside.
    bool outside;
    if (side == 0)
        outside = p >= L - std::max(0, L - (viewContentWidth - g.h));
    else
        outside = p < std::max(0, L - (viewContentHeight - g.v)) || p >= L;
    if (outside) {
        rulerPointerPos[side] = -1000;
    } else {
        triangle(p);
        rulerPointerPos[side] = p;
    }
    XSetFunction(dpy, rulerFonts.moreBar, GXcopy);
}

void setRulerCursor(int side, int thread) {
    side &= 1;
    // At least 1, so that the modulo below can't divide by zero.
    const int repeat = std::max(1, threadPositions[side].repeatLength());
    pendingSpacingSide = side;
    // Reset first, so a value of 0 or more after the calls below shows that a text position was
    // found.
    spacingTextCursor = -1;
    // The spacing text covers one repeat, so the thread is folded into it: thread 37 in a repeat
    // of 16 becomes 5.
    pendingRulerCursor = thread % repeat;
    updateThreadSpacing(side);
    raiseShellCB(topLevel, const_cast<char *>("0"), nullptr);
    if (spacingTextCursor >= 0)
        if (Widget f = slot(side == 0 ? 83 : 84)) {
            // Puts the insertion point at the thread's place and moves the keyboard focus to the
            // field, so typing goes on from there.
            XmTextFieldSetInsertionPosition(f, spacingTextCursor);
            XmProcessTraversal(f, XmTRAVERSE_CURRENT);
        }
    pendingSpacingSide = -1;
}

void rulerButtonHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!event || event->type != ButtonPress) return;
    Widget view = slot(38);
    // A press on the parent of slot 38's widget hides the windows and does nothing else.
    if (view && w == XtParent(view)) {
        hideAllWindows();
        return;
    }
    const XButtonEvent &b = event->xbutton;
    const bool shift = b.state & ShiftMask;
    if (w == slot(kSlotRulerCorner)) {
        if (b.button == 1 && !shift) {
            // Cycles 0, 1, 2 and back to 0 with a design image loaded, otherwise just 0 and 1. If
            // the image has gone while mode 2 is set, (2 + 1) % 2 = 1 leads back to threads.
            rulerMode = (rulerMode + 1) % (designImageLoaded() ? 3 : 2);
            redrawRulers();
        }
        return;
    }
    const int side = w == slot(kSlotRulerH) ? 0 : w == slot(kSlotRulerV) ? 1 : -1;
    if (side < 0) return;
    if (b.button == 1 && !shift) {
        // The press handler gives way to the drag handler until the button is released. The
        // procedure and client data must match those used when adding, or Xt removes nothing.
        XtRemoveEventHandler(w, ButtonPressMask, False, rulerButtonHandler, nullptr);
        XtAddEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, rulerDragHandler, nullptr);
        // Makes the pressed spot the zero of the count, which the redraw below shows at once.
        rulerDragOrigin = side == 0 ? b.x : b.y;
        readViewGeometry();
        drawRuler(side);
        return;
    }
    readViewGeometry();
    // A press before the first thread counts as thread 0.
    const int t = std::max(0, threadAtViewPixel(side == 0 ? b.x : b.y, side));
    // Button 3 selects the pattern thread, with or without Shift; other presses that get here,
    // such as Shift with button 1, move the text cursor.
    if (b.button == 3)
        selectPatternThread(side, t);
    else
        setRulerCursor(side, t);
}

void rulerDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!event) return;
    const int side = w == slot(kSlotRulerH) ? 0 : 1;
    readViewGeometry();
    if (event->type == MotionNotify) {
        // The count's zero follows the pointer.
        const int p = side == 0 ? event->xmotion.x : event->xmotion.y;
        rulerDragOrigin = p;
        drawRuler(side);
        const int t = threadAtViewPixel(p, side);
        if (Widget l = slot(43)) {
            char text[16];
            // Threads are numbered from 0 inside the program and shown from 1.
            snprintf(text, sizeof text, "%d", t + 1);
            setLabelText(l, text);
        }
        return;
    }
    if (event->type == ButtonRelease) {
        XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, rulerDragHandler, nullptr);
        // The origin is cleared before the redraw, so the ruler returns to its normal count.
        rulerDragOrigin = 0;
        drawRuler(side);
        // Undoes the swap made on the press, so the next press is handled again.
        XtAddEventHandler(w, ButtonPressMask, False, rulerButtonHandler, nullptr);
    }
}

void redrawRulerCB(Widget, XtPointer client, XtPointer) {
    const char *data = static_cast<const char *>(client);
    // Client data "1" means the horizontal ruler and "2" the corner; "0" or null means the
    // vertical ruler.
    const int which = data ? atoi(data) : 0;
    Widget w = slot(which == 1 ? kSlotRulerH : which == 0 ? kSlotRulerV : kSlotRulerCorner);
    if (!w || !XtIsRealized(w)) return;
    XEvent ev;
    // Drops the exposes still queued for this window, since the full redraw below covers them all.
    while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), Expose, &ev)) {
    }
    readViewGeometry();
    if (which == 2)
        drawRulerCorner();
    else
        drawRuler(which == 1 ? 0 : 1);
}

// The weave editor's arrow keys move its view; the rulers follow the view.
void syncRulersWithScroll() { redrawRulers(); }
