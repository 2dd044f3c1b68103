// mantel's texture panel and real-size measure on the screen: the panel
// (widget 7) with its cells, frames, calibration marks and mouse, texture
// deletion, the measure mode's mouse and line, and the measure window (60)
// with its unit menu (61).
#include "drape/textures_x.h"
#include "drape/undo.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "drape/configuration.h"
#include "drape/file_names.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/shade_curve_x.h"
#include "drape/print.h"
#include "image_browser/image_browse_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/view.h"
#include "drape/regions.h"
#include "drape/textures.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/wheel.h"
#include "motifc/xhelpers.h"
#include "wc/xmp.h"

namespace {

// Set by a left press on the panel that selects, and kept until clearTexturePick().
bool gPicked = false;
long gLastClick = -10;
int gFramed = -1;  // the cell whose frame is drawn in the foreground
Pixmap gMark = 0;
// The icon is looked for once per run, so a missing one does not cost a file search at every cell
// drawn.
bool gMarkTried = false;

Widget panel() { return drapeWidget(kWidgetTexturePanel); }
// An unrealized widget has no window yet, so whatever draws on the panel asks this first.
bool panelReady()
{
    Widget p = panel();
    return p && XtIsRealized(p);
}

void panelColours(unsigned long *fg, unsigned long *bg)
{
    Pixel f = drapeDisplay.black, b = drapeDisplay.white;
    if (Widget p = panel()) XtVaGetValues(p, XmNforeground, &f, XmNbackground, &b, nullptr);
    *fg = f, *bg = b;
}

// The same rectangle in the background colour removes a frame. The foreground set here stays in
// the shared GC, so later drawing with it must set its own.
void drawFrame(int i, bool current)
{
    if (!panelReady() || i < 0) return;
    unsigned long fg, bg;
    panelColours(&fg, &bg);
    GC gc = drapeDisplay.gc;
    XSetForeground(drapeDisplay.display, gc, current ? fg : bg);
    XDrawRectangle(drapeDisplay.display, XtWindow(panel()), gc, kThumbX, i * kTextureCellHeight, kFrameWidth,
                   kFrameHeight);
}

// The frames after a change of the current texture: the old one in the
// background colour first.
void drawFrames()
{
    int cur = getCurTexturePos();
    if (gFramed >= 0 && gFramed != cur) drawFrame(gFramed, false);
    if (validTexturePosition(cur)) {
        drawFrame(cur, true);
        gFramed = cur;
    } else {
        // The current position may be the empty slot after the list, which gets no frame.
        gFramed = -1;
    }
}

// The cheap tests come first and the file system is asked last, since this runs for every cell
// drawn. The mark shows when the calibration companion exists on disk.
void drawCalibrationMark(int i, const DrapeTexture *t)
{
    const DrapeSettings &s = drapeSettings();
    if (!s.textureColourMatching || !t->relativeRef || !*t->relativeRef) return;
    std::string companion = textureCalibrationCompanionNow(t);
    if (companion.empty() || access(companion.c_str(), F_OK) != 0) return;
    if (!gMarkTried) {
        gMarkTried = true;
        gMark = readWindowIcon("calibration.png");
    }
    if (!gMark) return;
    XCopyArea(drapeDisplay.display, gMark, XtWindow(panel()), drapeDisplay.gc, 0, 0, kMarkSize, kMarkSize, kMarkX,
              i * kTextureCellHeight + kMarkDy);
}

// The order matters: clearing the cell also wipes an old frame, the mark lies over the icon, and
// the frame comes last so that nothing covers it.
void drawCell(int i)
{
    if (!panelReady() || !validTexturePosition(i)) return;
    const DrapeTexture *t = getTextures()[i];
    Window win = XtWindow(panel());
    XClearArea(drapeDisplay.display, win, 0, i * kTextureCellHeight, kTextureCellWidth, kTextureCellHeight, False);
    drawTextureIconCell(win, &t->icon, kThumbX, i * kTextureCellHeight, kThumbWidth, kThumbHeight,
                      textureCellStyle(t));
    drawCalibrationMark(i, t);
    if (i == getCurTexturePos()) {
        drawFrame(i, true);
        gFramed = i;
    }
}

void setPanelHeight()
{
    Widget p = panel();
    if (!p) return;
    // An empty list has last -1, which makes the formula 250 less one cell height, so the result
    // is held to at least 1. The upper limit keeps it within the 16-bit coordinates of X windows.
    Dimension h = static_cast<Dimension>(std::clamp(texturePanelHeight(getLastTexturePos()), 1, 32000));
    XtVaSetValues(p, XmNheight, h, nullptr);
}

void panelPressEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonPress) return;
    // The panel takes the keys (Delete removes the current texture).
    if (Widget p = panel()) XmProcessTraversal(p, XmTRAVERSE_CURRENT);
    texturePanelPress(static_cast<int>(ev->xbutton.button), ev->xbutton.y);
}

// ---- the measure line ----

Widget areaTextures() { return drapeWidget(kWidgetImageArea); }

// From image to window coordinates: with zoom 2, getSbx() 30 and offset 10, image x 50 becomes 100
// - 30 + 10 = 80.
int screenXTextures(int x) { return static_cast<int>(x * getZoom() - getSbx() + getImageXoffset()); }
int screenYTextures(int y) { return static_cast<int>(y * getZoom() - getSby() + getImageYoffset()); }

// The image and the overlays again over the line and its circles.
void refreshLine(const MeasureRecord &m)
{
    Widget a = areaTextures();
    if (!a || !XtIsRealized(a)) return;
    // The ends may lie in either order, so the corners are sorted before the size is taken.
    int x0 = std::min(m.x1, m.x2), y0 = std::min(m.y1, m.y2);
    int x1 = std::max(m.x1, m.x2), y1 = std::max(m.y1, m.y2);
    // Six screen pixels expressed in image pixels, plus one: 13 at zoom 0.5, 4 at zoom 2. The
    // floor of 0.01 keeps a zero zoom from dividing by zero.
    int pad = static_cast<int>(std::ceil(6 / std::max(getZoom(), 0.01))) + 1;
    int x = x0 - pad, y = y0 - pad, w = x1 - x0 + 2 * pad, h = y1 - y0 + 2 * pad;
    // The image goes first, as repainting it covers the overlays in this rectangle.
    redrawImageRect(x, y, w, h);
    double z = getZoom();
    drawRegionOverlay(screenXTextures(std::max(0, x)), screenYTextures(std::max(0, y)), static_cast<int>(std::ceil(w * z)) + 2,
                      static_cast<int>(std::ceil(h * z)) + 2);
    XFlush(XtDisplay(a));
}

void drawLineTextures(const MeasureRecord &m, GC gc)
{
    Widget a = areaTextures();
    drawImageCircle(a, gc, m.x1, m.y1, 8);
    drawImageCircle(a, gc, m.x2, m.y2, 8);
    drawImageLine(a, gc, m.x1, m.y1, m.x2, m.y2);
}

// measureEH() draws the line again at its old place before it moves the end, so both drawings must
// use the same GC and the same points.
void drawRubberTextures(const MeasureRecord &m)
{
    const MeasureEditor &e = measureEditor();
    drawImageLine(areaTextures(), regionGC(0), m.x1, m.y1, e.rubberX, e.rubberY);
}

// A missing argument gives -1, which no caller here accepts; text that is not a number gives 0.
int callNumberTextures(XtPointer client) { return client ? atoi(static_cast<const char *>(client)) : -1; }

// The scales must be set before the field shows them and before rendering uses them; the view is
// redrawn from the finished render.
void applyTextureScalesAndRender()
{
    DrapeWork work(1142);
    applyAllTextureScales();
    // The scale field shows the scale the measure gave.
    showMapValues();
    renderDrape();
    redrawImageView();
}

}  // namespace

// ---- the panel ----

void initTexturePanel()
{
    Widget p = panel();
    if (!p) return;
    // The scrolled window need not be the direct parent, as Motif puts a clip window between, so
    // the search climbs. Without one the panel just gets no wheel scrolling.
    Widget sw = XtParent(p);
    while (sw && !XmIsScrolledWindow(sw)) sw = XtParent(sw);
    if (sw) {
        Widget v = nullptr, h = nullptr;
        XtVaGetValues(sw, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, nullptr);
        addDrapeWheelScrolling(p, v, h, 0, 0);
    }
    XtAddEventHandler(p, ButtonPressMask, False, panelPressEH, nullptr);
    XtAddEventHandler(p, KeyPressMask | KeyReleaseMask, False, drapeKeyHandler, nullptr);
    setPanelHeight();
    // Closing the measure window through the window manager cancels the
    // measure, so the mode never outlives its window.
    if (Widget m = drapeWidget(kWidgetMeasureDialog))
        if (Widget shell = XtParent(m); shell && XtIsShell(shell)) {
            // With XmDO_NOTHING the toolkit leaves the window alone and the callback decides. Its
            // "2" takes the path through setSizeCB() that calculates nothing and leaves the mode.
            XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
            XmpAddMwmCloseCallback(shell, setSizeCB, const_cast<char *>("2"));
        }
}

void exposeTextureCB(Widget, XtPointer, XtPointer call)
{
    if (!panelReady()) return;
    int y = 0, height = 0;
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (cb && cb->event && cb->event->type == Expose) {
        y = cb->event->xexpose.y;
        height = cb->event->xexpose.height;
    } else {
        // A Dimension is narrower than an int, and XtVaGetValues() writes just that many bytes, so
        // the height is read into its own variable first.
        Dimension h = 0;
        XtVaGetValues(panel(), XmNheight, &h, nullptr);
        height = h;
    }
    int first, last;
    if (texturePanelCells(y, height, getLastTexturePos(), &first, &last))
        for (int i = first; i <= last; i++) drawCell(i);
    // Also needed when the current cell was not among those drawn: the frame may still stand on
    // the former one.
    drawFrames();
}

void showCurrentTextureFrame() { drawFrames(); }

void refreshTexturePanel()
{
    setPanelHeight();
    // After a deletion or a load the remembered cell may hold another texture or none, so the old
    // frame is forgotten, not painted over. The cleared window takes it away.
    gFramed = -1;
    // Zero width and height reach to the window's edges, and True asks for an Expose event, so the
    // cells are drawn when that event arrives.
    if (panelReady()) XClearArea(drapeDisplay.display, XtWindow(panel()), 0, 0, 0, 0, True);
}

void texturePanelPress(int button, int y)
{
    int last = getLastTexturePos();
    int i = textureCellAt(y, last);
    if (i < 0) return;
    int cur = getCurTexturePos();
    if (button == 1) {
        long now = static_cast<long>(time(nullptr));
        // time() counts whole seconds, so presses at 10.0 and 11.9 differ by 1 and open the
        // browser, while 10.9 and 12.1 differ by 2 and do not. The cell must also be the current
        // one already.
        if (i == cur && now - gLastClick < 2) {
            browseTextures(panel());
            return;
        }
        gLastClick = now;
        gPicked = true;
        setCurTexturePos(i);
        drawFrames();
    } else if (button == 2) {
        // Refused when the two cells are the same or either is the empty slot. The current
        // position keeps its number, so the texture that came from cell i is now the current one.
        if (!swapTextures(cur, i)) return;
        drawCell(cur);
        drawCell(i);
        drawFrames();
    }
}

void browseTextures(Widget w)
{
    setBrowseLoadCB(w, const_cast<char *>("3"), nullptr);
    browseICB(w, const_cast<char *>("33"), nullptr);
}

bool texturePicked() { return gPicked; }
void clearTexturePick() { gPicked = false; }

void deleteTextureCB(Widget, XtPointer, XtPointer)
{
    std::vector<int> rerender;
    // With the empty slot current nothing is deleted, and the project is not marked as changed.
    if (!deleteCurrentTexture(&rerender)) return;
    setDrapeChangedSinceSave(true);
    for (int r : rerender) renderRegionNow(r);
    redrawMappingList();
    showMapFields();
    showShadeCurveEditor();
    refreshTexturePanel();
}

void textureLoaded(bool replaced)
{
    refreshTexturePanel();
    // A texture loaded over another changed every map that showed it, also
    // when it was the last one and no texture is current now.
    const bool whole = replaced || validTexturePosition(getCurTexturePos());
    if (whole) {
        redrawMappingList();
        refreshRegionsScale();
    }
    // The selected region mapped again: its fields and the curve editor
    // follow its current map, and it is rendered (with the whole view when
    // that is rendered anyway).
    const int s = getRegionSelected();
    // getPLastRegion() is one past the last region, so s must stay below it; a negative s means
    // none is selected.
    const bool selected = s >= 0 && s < getPLastRegion();
    if (selected) {
        showMapFields();
        showShadeCurveEditor();
    }
    if (whole) {
        renderDrape();
        redrawImageView();
    } else if (selected) {
        // Reached when nothing was replaced and no texture is current: the selected region alone
        // is rendered.
        renderRegionNow(s);
    }
}

// ---- the measure ----

void setSizeCB(Widget, XtPointer client, XtPointer)
{
    // "0" enters the measure mode, "1" accepts with the typed length and "2" cancels.
    int n = callNumberTextures(client);
    MeasureRecord *m = getMsize();
    if (n == 0) {
        if (getMode() != Measure) pushMode(Measure);
        return;
    }
    if (n != 1 && n != 2) return;
    // Without this, accepting or cancelling outside the measure would take another mode off the
    // stack.
    if (getMode() != Measure) return;
    if (n == 1) {
        setInputLen(getSpinEntryInt(3));
        calcValues(m, getInputLen());
    }
    MeasureEditor &e = measureEditor();
    // A half-set line or a held end is dropped here, so later pointer motion does not go on
    // drawing it.
    e.waiting = false;
    e.grabbed = 0;
    // The mode goes before the repaint, because drawMeasureLine() draws nothing outside Measure
    // and the line so stays off the screen.
    popMode();
    refreshLine(*m);
    if (n == 1 && m->computed) applyTextureScalesAndRender();
}

void setSizeTypeCB(Widget, XtPointer client, XtPointer)
{
    int n = callNumberTextures(client);
    if (n < kUnitMillimetre || n > kUnitInch) return;
    MeasureRecord *m = getMsize();
    m->unit = n;
    // The result was worked out for the former unit, so it must not be applied with the new one.
    m->computed = 0;
}

void showMeasureUnit()
{
    if (Widget w = drapeWidget(kWidgetMeasureUnit)) setOptionMenuIndex(w, getMsize()->unit);
}

void resetMeasure()
{
    resetMeasureEditor();
    showMeasureUnit();
}

void drawMeasureLine()
{
    const MeasureRecord *m = getMsize();
    if (getMode() != Measure || !m->complete) return;
    // While an end is held the line uses the GC that measureEH() drags it with, so the first
    // motion can draw over it with the same one.
    drawLineTextures(*m, measureEditor().grabbed ? regionGC(0) : regionGC(1));
}

void measureEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    MeasureRecord *m = getMsize();
    MeasureEditor &e = measureEditor();
    if (ev->type == ButtonPress || ev->type == ButtonRelease) {
        // Buttons 4 and 5 are the wheel, which must not set or grab an end.
        if (ev->xbutton.button == Button4 || ev->xbutton.button == Button5) return;
        ImagePoint p = imagePointOf(ev->xbutton.x, ev->xbutton.y);
        if (ev->type == ButtonRelease) {
            if (measureRelease(m)) refreshLine(*m);
            return;
        }
        // measurePress() overwrites the first end and clears rubberShown, so the old line and the
        // rubber state are kept beforehand.
        MeasureRecord before = *m;
        bool rubber = e.waiting && e.rubberShown;
        switch (measurePress(m, p.x, p.y)) {
        case kMeasureGrabbed: refreshLine(*m); break;
        case kMeasureFirstEnd:
            // A new first end discards the finished line, whose place is repainted from the saved
            // record.
            if (before.complete) refreshLine(before);
            drawImageCircle(areaTextures(), regionGC(0), m->x1, m->y1, 8);
            break;
        case kMeasureSecondEnd:
            // A second press leaves rubberX and rubberY alone, so they still give the place where
            // the rubber line was last drawn.
            if (rubber) drawImageLine(areaTextures(), regionGC(0), m->x1, m->y1, e.rubberX, e.rubberY);
            drawImageCircle(areaTextures(), regionGC(0), m->x1, m->y1, 8);
            refreshLine(*m);
            break;
        default: break;
        }
        return;
    }
    if (ev->type != MotionNotify) return;
    ImagePoint p = imagePointOf(ev->xmotion.x, ev->xmotion.y);
    if (e.waiting) {
        // On the first motion after the first end no rubber line is there yet, so there is none to
        // draw over.
        if (e.rubberShown) drawRubberTextures(*m);
        measureMotion(m, p.x, p.y);
        drawRubberTextures(*m);
        e.rubberShown = true;
    } else if (e.grabbed) {
        MeasureRecord before = *m;
        // An unmoved end returns before the two drawings below, which belong together: the old
        // line, then the new one.
        if (!measureMotion(m, p.x, p.y)) return;
        drawLineTextures(before, regionGC(0));
        drawLineTextures(*m, regionGC(0));
    }
}

// Takes the profile from the present print settings, so the answer can change with them. With no
// profile path the word "screen" stands in as the profile's name.
std::string textureCalibrationCompanionNow(const DrapeTexture *t)
{
    if (!t) return "";
    const DrapeSettings &s = drapeSettings();
    const char *profile = printProfilePath(chosenPrinterProfileName().c_str(), s.printMode, s.printerDpiX);
    return textureCalibrationCompanion(t->relativeRef, t->icon.fileName, getFileTexturesDefault(),
                                       profile ? profile : "screen");
}
