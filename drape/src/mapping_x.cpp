// mantel's texture mapping on the screen: the mapping window with its list
// (one column per region, one row per map), the mode, shade, colour and
// group controls, the Mapping menu's callbacks, the texture drag and anchor,
// and the re-rendering of regions through the drape engine. The rules are
// in mapping.cpp.
#include <Xm/XmAll.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/mapping_x.h"
#include "drape/shade_curve_x.h"
#include "drape/textures_x.h"
#include "drape/textures.h"
#include "drape/regions_x.h"
#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"

namespace {

// 0 or 1. While it is 1, applyTextureToGroup extends a texture to regions with a like mapping.
int gGroupMode = 0;
// Header columns, -1 for none. The marked header is the first partner of a swap or an exchange,
// and the header pressed next is the second.
int gClickedHeader = -1, gPreviousHeader = -1;
// A rectangle whose model must come back: the next render of a region
// covers it too (the region may since have left it).
bool gPendingRestore = false;
// The right and bottom edges lie just outside the rectangle. The values count only while
// gPendingRestore is set.
int gRestoreX0 = 0, gRestoreY0 = 0, gRestoreX1 = 0, gRestoreY1 = 0;

// Null for -1, which stands for no selection, and for numbers beyond the finished regions. Most
// functions here use it as their guard.
DrapeRegion *regionAt(int r) { return r >= 0 && r < getPLastRegion() ? getRegionPointer()[r] : nullptr; }

RegionMap *selectedMapMapping()
{
    DrapeRegion *g = regionAt(getRegionSelected());
    return g ? &g->maps[getCurMap()] : nullptr;
}

// The current position may be the free slot after the last texture, in which case there is nothing
// to assign.
bool haveCurrentTexture()
{
    int pos = getCurTexturePos();
    return pos >= 0 && pos <= getLastTexturePos() && pos < kMaxTextures && getTextures()[pos];
}

Widget listArea() { return drapeWidget(kWidgetMappingList); }

// Drawing needs the list's X window, so the widget must be realized and its window open.
bool listVisible()
{
    Widget a = listArea();
    return a && XtIsRealized(a) && mappingWindowOpen();
}

// Client data is a number written as text. Missing data counts as 0.
int callNumberMapping(XtPointer client) { return client ? atoi(static_cast<const char *>(client)) : 0; }

// Screen position of an image point.
int screenXMapping(int x) { return static_cast<int>(x * getZoom() - getSbx() + getImageXoffset()); }
// At zoom 2, with getSby() 30 and an offset of 10, image row 50 lands on 100 - 30 + 10 = 80.
int screenYMapping(int y) { return static_cast<int>(y * getZoom() - getSby() + getImageYoffset()); }

// Takes image coordinates. The overlay is drawn after the image, which would otherwise cover it;
// the 2 extra pixels make up for rounding at odd zooms.
void repaint(int x, int y, int w, int h)
{
    redrawImageRect(x, y, w, h);
    double z = getZoom();
    drawRegionOverlay(screenXMapping(std::max(0, x)), screenYMapping(std::max(0, y)), static_cast<int>(std::ceil(w * z)) + 2,
                      static_cast<int>(std::ceil(h * z)) + 2);
}

// The order of the icons has to follow the mode numbers.
void setModeIcon(int mode)
{
    static const char *const icons[3] = {"drape_color", "drape_tex", "drape_hole"};
    if (Widget b = drapeWidget(kWidgetMappingModeButton)) setButtonIcon(b, icons[std::clamp(mode, 0, 2)], 0, 0);
}

void setShadeIcon(int shade)
{
    static const char *const icons[3] = {"drape_shadeOff", "drape_shadeOn", "drape_shadeAdaptive"};
    if (Widget b = drapeWidget(kWidgetShadeButton)) setButtonIcon(b, icons[std::clamp(shade, 0, 2)], 0, 0);
}

// Sets toggle n of the options box (57) without its callback.
void setOptionToggleMapping(int n, bool on)
{
    Widget box = drapeWidget(kWidgetRegionOptions);
    if (!box) return;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    // The child list belongs to the box and must not be freed.
    XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    if (static_cast<Cardinal>(n) < count && XmIsToggleButton(kids[n])) XmToggleButtonSetState(kids[n], on, False);
}

// The scales of the colour controls (10), red, green, blue.
void setColourScales(const ColorEntry &c)
{
    Widget box = drapeWidget(kWidgetColourControls);
    if (!box) return;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    // The scales are found by their order in the box; children of other kinds, such as labels, do
    // not use up a value.
    int values[3] = {c.screenR, c.screenG, c.screenB}, k = 0;
    for (Cardinal i = 0; i < count && k < 3; i++)
        if (XmIsScale(kids[i])) XmScaleSetValue(kids[i], values[k++]);
}

// Renders a region's box again (the drape is a function of the model and
// the regions) and shows it.
void renderAndShow(int region)
{
    const DrapeRegion *g = regionAt(region);
    if (!g) return;
    int x0 = g->boxX, y0 = g->boxY, x1 = g->boxX + g->boxWidth, y1 = g->boxY + g->boxHeight;
    // Widens the box to take in the rectangle waiting for its restore. A box from 100 to 150 and a
    // waiting range from 80 to 120 give 80 to 150. The flag is then dropped, so later renders are
    // small again.
    if (gPendingRestore) {
        x0 = std::min(x0, gRestoreX0), y0 = std::min(y0, gRestoreY0);
        x1 = std::max(x1, gRestoreX1), y1 = std::max(y1, gRestoreY1);
        gPendingRestore = false;
    }
    renderDrapeRect(x0, y0, x1 - x0, y1 - y0);
    // Shows a margin of 3 or more pixels around the rendered part, so that overlay marks reaching
    // past the box are renewed too.
    repaint(x0 - 3, y0 - 3, x1 - x0 + 7, y1 - y0 + 7);
}

}  // namespace

int getGroupMode() { return gGroupMode; }
int mappingClickedHeader() { return gClickedHeader; }

// ---- rendering ----

void renderRegionRect(int first, int x, int y, int width, int height)
{
    (void)first;  // the model comes back first, so every region meeting the rectangle is drawn
    renderDrapeRect(x, y, width, height);
}

// Renders at once but shows nothing. The rectangle is remembered, and the next renderAndShow of an
// existing region brings it to the screen.
void restoreModelRect(int x, int y, int width, int height)
{
    renderDrapeRect(x, y, width, height);
    // An empty rectangle must not stretch the remembered one.
    if (width <= 0 || height <= 0) return;
    if (!gPendingRestore) {
        gRestoreX0 = x, gRestoreY0 = y, gRestoreX1 = x + width, gRestoreY1 = y + height;
    } else {
        // Several restores before the next render merge into one rectangle enclosing them.
        gRestoreX0 = std::min(gRestoreX0, x), gRestoreY0 = std::min(gRestoreY0, y);
        gRestoreX1 = std::max(gRestoreX1, x + width), gRestoreY1 = std::max(gRestoreY1, y + height);
    }
    gPendingRestore = true;
}

void renderRegionNow(int region) { renderAndShow(region); }

// Does nothing without a selected region. Below view mode 2 the drape is not on the screen, so the
// result is rendered but not shown.
void renderTextureRect(int x, int y, int width, int height)
{
    int s = getRegionSelected();
    if (!regionAt(s)) return;
    renderDrapeRect(x, y, width, height);
    if (getViewMode() >= 2) repaint(x, y, width, height);
}

// ---- the mapping list ----

bool mappingWindowOpen()
{
    Widget w = drapeWidget(kWidgetMappingWindow);
    return w && XtIsManaged(w);
}

// Has to follow changes of the region or map count, and counts the region being drawn as well.
void redrawMappingListSize()
{
    Widget a = listArea();
    if (!a) return;
    MappingListSize s = mappingListSize(getPLastRegion(), getDrawingRegion(), getLastMap());
    XtVaSetValues(a, XmNwidth, static_cast<Dimension>(s.width), XmNheight, static_cast<Dimension>(s.height), nullptr);
}

namespace {

// y is the top of the text; both ways of drawing turn it into a baseline. The colour index applies
// to the Xft font alone, as the core font uses the colour of its GC.
void drawText(Drawable d, int x, int y, const char *text, int colour)
{
    if (!drapeNormalFont) {
        XDrawString(drapeDisplay.display, d, regionGC(6), x, y + 12, text, static_cast<int>(strlen(text)));
        return;
    }
    XftDraw *draw = useXftDrawable(d);
    if (draw)
        XftDrawStringUtf8(draw, &drapeXftColours[colour], drapeNormalFont, x, y + drapeNormalFont->ascent,
                          reinterpret_cast<const FcChar8 *>(text), static_cast<int>(strlen(text)));
}

// Changes the foreground of the shared GC, so code drawing with that GC has to set its own colour
// first.
void fillRect(Drawable d, unsigned long pixel, int x, int y, int w, int h)
{
    GC gc = drapeDisplay.gc;
    XSetForeground(drapeDisplay.display, gc, pixel);
    XFillRectangle(drapeDisplay.display, d, gc, x, y, w, h);
}

unsigned long rgbPixelMapping(int r, int g, int b)
{
    DrapeColour c;
    c.r = r, c.g = g, c.b = b;
    return pixelFromRgb(&c);
}

// Draws the row of region numbers, counted from 1. The marked one is black with text colour 1, the
// rest are grey with colour 0. The fills stop 2 pixels short of the next column.
void drawHeader()
{
    if (!listVisible()) return;
    Display *dpy = XtDisplay(listArea());
    Window win = XtWindow(listArea());
    int count = getPLastRegion();
    for (int r = 0; r < count; r++) {
        int x = r * kMappingColumnWidth;
        bool marked = r == gClickedHeader;
        fillRect(win, marked ? drapeDisplay.black : rgbPixelMapping(200, 200, 200), x, 0, kMappingColumnWidth - 2,
                 kMappingHeaderHeight - 1);
        char text[16];
        snprintf(text, sizeof text, "%d", r + 1);
        // Without an Xft font the width is reckoned at 6 pixels a character, so "12" is centred as
        // 12 pixels wide.
        int tw = drapeNormalFont ? 0 : 6 * static_cast<int>(strlen(text));
        if (drapeNormalFont) {
            XGlyphInfo ext;
            XftTextExtentsUtf8(dpy, drapeNormalFont, reinterpret_cast<const FcChar8 *>(text), static_cast<int>(strlen(text)), &ext);
            tw = ext.xOff;
        }
        drawText(win, x + (kMappingColumnWidth - tw) / 2, 2, text, marked ? 1 : 0);
    }
}

}  // namespace

// Ignores regions and maps out of range and a hidden list, so callers may pass a former selection
// of -1.
void drawMappingCell(int region, int map)
{
    const DrapeRegion *g = regionAt(region);
    if (!g || !listVisible() || map < 0 || map > getLastMap()) return;
    Window win = XtWindow(listArea());
    const RegionMap &m = g->maps[map];
    // A cell is 100 by 120 pixels, 20 rows of caption above a square picture.
    int x = region * kMappingColumnWidth, y = kMappingHeaderHeight + map * kMappingRowHeight;
    fillRect(win, rgbPixelMapping(230, 230, 230), x, y, 100, 120);
    char label[64];
    snprintf(label, sizeof label, "%d:%s", region + 1, drapeMessage(1026 + std::clamp<int>(m.mode, 0, 2)));
    drawText(win, x + 3, y + 2, label, 0);
    int fy = y + 20;
    if (m.mode == kMapHole) {
        // The hole's fixed fill: white and light grey squares of 10 pixels,
        // the same whatever the display colours are.
        fillRect(win, rgbPixelMapping(255, 255, 255), x, fy, 100, 100);
        // Odd rows start one square further right, which makes the chequered pattern.
        for (int row = 0; row < 10; row++)
            for (int col = row % 2; col < 10; col += 2)
                fillRect(win, rgbPixelMapping(192, 192, 192), x + 10 * col, fy + 10 * row, 10, 10);
    } else if (m.mode == kMapTexture && m.texture) {
        // The texture's icon through the cell drawer of the texture panel
        // and the image browser.
        drawTextureIconCell(win, &m.texture->icon, x, fy, 100, 100, textureCellStyle(m.texture));
    } else {
        fillRect(win, rgbPixelMapping(m.colour.screenR, m.colour.screenG, m.colour.screenB), x, fy, 100, 100);
    }
    // Drawn last, so the picture cannot cover the frame. XDrawRectangle reaches one pixel further
    // than its size, so 99 by 119 frames the full 100 by 120.
    if (region == getRegionSelected() && map == getCurMap()) {
        GC gc = drapeDisplay.gc;
        XSetForeground(drapeDisplay.display, gc, rgbPixelMapping(0, 0, 255));
        XDrawRectangle(drapeDisplay.display, win, gc, x, y, 99, 119);
    }
}

// The size comes first, since the region or map count may have changed. Clearing removes cells of
// columns and rows that no longer exist.
void redrawMappingList()
{
    if (!listVisible()) return;
    redrawMappingListSize();
    XClearWindow(XtDisplay(listArea()), XtWindow(listArea()));
    drawHeader();
    for (int r = 0; r < getPLastRegion(); r++)
        for (int k = 0; k <= getLastMap(); k++) drawMappingCell(r, k);
}

// The marks go even when the list is hidden and no header can be drawn.
void clearMappingListMarks()
{
    gClickedHeader = gPreviousHeader = -1;
    drawHeader();
}

void exposeRegionsAreaCB(Widget, XtPointer, XtPointer call)
{
    redrawMappingListSize();
    if (!listVisible()) return;
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // Used when the call brings no expose event. With one, the rows below the exposed area are
    // left out.
    int lastRow = 29;
    if (cb && cb->event && cb->event->type == Expose)
        lastRow = (cb->event->xexpose.y + cb->event->xexpose.height - 19) / kMappingRowHeight;
    drawHeader();
    for (int r = 0; r < getPLastRegion(); r++)
        for (int k = 0; k <= std::min(lastRow, getLastMap()); k++) drawMappingCell(r, k);
}

// ---- fields ----

void showMapValues()
{
    // While a project is being loaded the fields are left alone.
    if (getNowLoading() && getLoadProject()) return;
    // The field shows a count, the model keeps the last index: last map 2 shows as 3.
    // applyMapCount turns it back.
    setSpinEntryInt(1, getLastMap() + 1);
    const RegionMap *m = selectedMapMapping();
    if (!m) return;
    // Sets just the values whose controls showMapFields shows for this mode and shade.
    if (m->mode == kMapColour) setColourScales(m->colour);
    if (m->mode == kMapTexture) {
        setSpinEntryInt(5, m->angle);
        setSpinEntryInt(4, shownTextureScale(*m));
        setSpinEntryInt(6, m->textureValue);
    }
    if (m->shade == kShadeAdaptive) {
        setSpinEntryInt(9, m->shadeStrength);
        setSpinEntryInt(10, m->greyLevel);
    }
}

// Chooses the visible controls from the selected map's mode and shade, then has showMapValues fill
// them. Without a selected map, a model or regions they are all hidden.
void showMapFields()
{
    if (getNowLoading() && getLoadProject()) return;
    Widget colour = drapeWidget(kWidgetColourControls), texture = drapeWidget(kWidgetTextureControls);
    Widget name = drapeWidget(kWidgetTextureName);
    const RegionMap *m = selectedMapMapping();
    if (!m || getMode() == NoModel || getMode() == NoRegions) {
        manageWidget(colour, 0);
        manageWidget(texture, 0);
        setSpinEntryVisible(9, 0);
        setSpinEntryVisible(10, 0);
        manageWidget(name, 0);
        return;
    }
    manageWidget(colour, m->mode == kMapColour);
    manageWidget(texture, m->mode == kMapTexture);
    setSpinEntryVisible(9, m->shade == kShadeAdaptive);
    setSpinEntryVisible(10, m->shade == kShadeAdaptive);
    if (name) {
        manageWidget(name, 1);
        setLabelText(name, m->texture && m->texture->icon.fileName ? m->texture->icon.fileName : "");
        if (m->mode != kMapTexture) manageWidget(name, 0);
    }
    showMapValues();
}

// The selected map shown again in the mapping window: its fields and the
// mode and shade icons.
void showSelectedMapping()
{
    showMapFields();
    if (const RegionMap *m = selectedMapMapping()) {
        setModeIcon(m->mode);
        setShadeIcon(m->shade);
    }
}

// ---- selection ----

void selectRegionMap(int region, int map, int render, int scroll)
{
    // Returns at once when the cell is already selected. Callers that need the full update
    // regardless set the selected region to -1 beforehand, which also skips the redrawing of the
    // old region here.
    int oldRegion = getRegionSelected(), oldMap = getCurMap();
    if (region == oldRegion && map == oldMap) return;
    if (map < 0 || map >= kMapsPerRegion) return;
    // Both are set before any drawing, because drawMappingCell compares with them to decide on the
    // frame: the old cell loses it and the new one gets it.
    setCurMap(map);
    setRegionSelected(region);
    if (regionAt(oldRegion)) {
        drawMappingCell(oldRegion, oldMap);
        const DrapeRegion *o = regionAt(oldRegion);
        repaint(o->boxX - 3, o->boxY - 3, o->boxWidth + 7, o->boxHeight + 7);
        // After a change of map the whole drape is rendered further down, so a render of the old
        // region alone would be wasted.
        if (render && map == oldMap) renderAndShow(oldRegion);
    }
    showMapFields();
    const RegionMap *m = selectedMapMapping();
    if (m) {
        setShadeIcon(m->shade);
        setModeIcon(m->mode);
    }
    drawMappingCell(region, map);
    if (scroll && mappingWindowOpen()) {
        if (Widget sw = drapeWidget(kWidgetMappingScroll))
            if (Widget bar = XtNameToWidget(sw, "*HorScrollBar")) {
                int maximum = 0, slider = 0;
                XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
                // Keeps the slider within the bar: with a maximum of 1000 and a slider of 400, a
                // wanted 700 becomes 600.
                int value = std::max(0, std::min(region * kMappingColumnWidth, maximum - slider));
                // The last argument makes the bar call its callbacks, by which the list itself is
                // moved.
                XmScrollBarSetValues(bar, value, slider, 0, 0, True);
            }
    }
    // A change of the current map concerns the whole drape. Within the same map, one region is
    // enough, rendered or merely painted again as the caller asks.
    if (map != oldMap) {
        renderDrape();
        redrawImageView();
    } else if (render) {
        renderAndShow(region);
    } else if (const DrapeRegion *g = regionAt(region)) {
        repaint(g->boxX - 3, g->boxY - 3, g->boxWidth + 7, g->boxHeight + 7);
    }
    // The texture panel follows the selection, so the selected map's texture becomes the current
    // one.
    if (m && m->mode == kMapTexture && m->texture) {
        setCurTexturePos(m->texture->position);
        showCurrentTextureFrame();
    }
    showShadeCurveEditor();
}

// ---- map edits ----

void copyRegionMap(int from, int to)
{
    // Copies within the current map by way of the four-number form. A target that is not switched
    // on for rendering is updated in the list only.
    copyRegionMap(from, to, getCurMap(), getCurMap());
    drawMappingCell(to, getCurMap());
    if (regionAt(to) && regionAt(to)->rendered) renderAndShow(to);
}

// Puts the map into texture mode, gives it the current texture and switches the region's rendering
// on. The change to save and any undo step are left to the caller.
void assignCurrentTexture(int region, int map, int flag)
{
    DrapeRegion *g = regionAt(region);
    if (!g || map < 0 || map >= kMapsPerRegion) return;
    RegionMap &m = g->maps[map];
    if (m.mode != kMapTexture) {
        m.mode = kMapTexture;
        // The controls show the selected map, so editing another one leaves them as they are.
        if (region == getRegionSelected() && map == getCurMap()) {
            showMapFields();
            setModeIcon(m.mode);
        }
    }
    // Without a current texture the map keeps the one it had.
    if (haveCurrentTexture()) m.texture = getTextures()[getCurTexturePos()];
    drawMappingCell(region, map);
    g->rendered = 1;
    // Comes after the texture is set and before the render, which needs the final scale.
    setTextureScale(region, map, flag);
    if (map == getCurMap()) renderAndShow(region);
}

// In group mode the texture goes to all regions whose map of this index matches the given one, by
// texture or by colour. Otherwise, or for a hole, it goes to the one region. Nothing happens
// without a current texture.
void applyTextureToGroup(int region, int map)
{
    DrapeRegion *g = regionAt(region);
    if (!g || map < 0 || map > getLastMap() || !haveCurrentTexture()) return;
    DrapeWork work(1142);
    const RegionMap &m = g->maps[map];
    if (gGroupMode && m.mode == kMapTexture && m.texture) {
        // Copied out because m refers to the live map: once the loop reaches this very region, its
        // texture is replaced, and later regions would be compared with the new one.
        int pos = m.texture->position;
        for (int r = 0; r < getPLastRegion(); r++) {
            const RegionMap &o = getRegionPointer()[r]->maps[map];
            if (o.mode == kMapTexture && o.texture && o.texture->position == pos) assignCurrentTexture(r, map, 1);
        }
    } else if (gGroupMode && m.mode == kMapColour) {
        ColorEntry c = m.colour;
        for (int r = 0; r < getPLastRegion(); r++) {
            const RegionMap &o = getRegionPointer()[r]->maps[map];
            // All three screen values must agree, so 200, 0, 0 and 201, 0, 0 are different groups.
            if (o.mode == kMapColour && o.colour.screenR == c.screenR && o.colour.screenG == c.screenG &&
                o.colour.screenB == c.screenB)
                assignCurrentTexture(r, map, 1);
        }
    } else {
        assignCurrentTexture(region, map, 0);
    }
}

// Moves the offsets only; rendering and showing are up to the caller.
void dragTexture(int x, int y, int dx, int dy) { dragMapTexture(getRegionSelected(), getCurMap(), x, y, dx, dy); }

// The repainted square takes in the marker's outer circle, 10 pixels across, at zoom 1.
void anchorTexture(int x, int y)
{
    if (!anchorMapTexture(getRegionSelected(), getCurMap(), x, y)) return;
    repaint(x - 6, y - 6, 12, 12);
}

// Marks the selected map's anchor, in texture mode only.
void drawAnchorMarker()
{
    const RegionMap *m = selectedMapMapping();
    Widget a = drapeWidget(kWidgetImageArea);
    if (!m || m->mode != kMapTexture || !a || !XtIsRealized(a) || getViewMode() < 1) return;
    Display *d = XtDisplay(a);
    Window w = XtWindow(a);
    // The radii are added after the change to screen coordinates, so the marker keeps its size at
    // each zoom.
    int sx = screenXMapping(m->anchorX), sy = screenYMapping(m->anchorY);
    GC gc = drapeDisplay.gc;
    XSetForeground(d, gc, drapeDisplay.black);
    // X counts angles in 64ths of a degree. A black circle inside a white one stays visible on
    // light and dark cloth alike.
    XDrawArc(d, w, gc, sx - 4, sy - 4, 8, 8, 0, 360 * 64);
    XSetForeground(d, gc, drapeDisplay.white);
    XDrawArc(d, w, gc, sx - 5, sy - 5, 10, 10, 0, 360 * 64);
    XDrawPoint(d, w, gc, sx, sy);
}

// The header mark is dropped with the old list. The drape is rendered again only if the current
// map was lowered, since otherwise the map in view is still the same.
void setMapCount(int count)
{
    bool lowered = applyMapCount(count);
    clearMappingListMarks();
    redrawMappingList();
    if (lowered) {
        renderDrape();
        redrawImageView();
    }
}

// ---- callbacks ----

void textureMapCB(Widget, XtPointer, XtPointer)
{
    Widget win = drapeWidget(kWidgetMappingWindow);
    if (!win || XtIsManaged(win) || getMode() == NoModel || getMode() == NoRegions) return;
    // Without a selected region there would be no map whose controls could be shown.
    if (getRegionSelected() < 0 && getPLastRegion() > 0) setRegionSelected(0);
    redrawImageView();
    // View mode 2 is the lowest in which the drape is seen; a higher one is kept.
    if (getViewMode() < 2) changeViewModeCB(nullptr, const_cast<char *>("2"), nullptr);
    // Must come before the list is drawn, as drawing is skipped while the window is closed.
    XtManageChild(win);
    showMapFields();
    redrawMappingList();
}

namespace {
// Why texture mode is not offered: textures on the panel but none picked
// (a texture opened goes into the list, and the slot after it is the
// current one), or none at all.
std::string noTextureWord()
{
    return drapeMessage(getLastTexturePos() >= 0 ? 1049 : 1050);
}
}  // namespace

void setMappingModeCB(Widget, XtPointer client, XtPointer)
{
    int mode = getMode(), s = getRegionSelected();
    DrapeRegion *g = regionAt(s);
    // Mappings can be set while regions are edited or locked, and in no other mode.
    if (mode != EditRegions && mode != Locked) return;
    if (!g) {
        showDrapeStatus(drapeMessage(1051));  // nothing to act on: said
        return;
    }
    // 0 moves on to the next mode, 1 to 3 choose colour, texture or hole directly: 2 gives mode 1.
    int n = callNumberMapping(client);
    RegionMap &m = g->maps[getCurMap()];
    int next;
    if (n == 0) next = nextMappingMode(m.mode, haveCurrentTexture());
    else if (n >= 1 && n <= 3) next = n - 1;
    else return;
    // Reached by a direct choice only, since the cycle passes over texture when there is none.
    if (next == kMapTexture && !haveCurrentTexture()) {
        showDrapeStatus(noTextureWord().c_str());
        return;
    }
    // The cycle passes texture by without a current one: it says why.
    const bool skipped = n == 0 && !haveCurrentTexture() && m.mode == kMapColour;
    // The undo step must hold the map as it was, so it is taken before the first change.
    takeSnapshot(s, kSnapRegion);
    DrapeWork work(1142);
    if (skipped) work.done(noTextureWord());
    m.mode = next;
    setModeIcon(next);
    // A mapping set is seen at once, as a flood region's is and as a
    // texture's always was (mend: a new polygon region's colour or hole
    // showed in the mapping list only, the drape kept the model).
    g->rendered = 1;
    // Here the map gets its texture and scale. The mode is already set, so the call leaves the
    // controls alone and they are brought up to date below.
    if (next == kMapTexture) assignCurrentTexture(s, getCurMap(), 1);
    drawMappingCell(s, getCurMap());
    showMapFields();
    renderAndShow(s);
    // In the views of the model the drape is not drawn: said.
    if (getViewMode() < 2 && !skipped) work.done(drapeMessage(1078));
}

void setShadeCB(Widget, XtPointer, XtPointer)
{
    RegionMap *m = selectedMapMapping();
    if (!m) return;
    setDrapeChangedSinceSave(true);
    // The new shade is stored first, because the curve editor, icon, render and fields all go by
    // the map.
    m->shade = nextShadeMode(m->shade);
    showShadeCurveEditor();
    setShadeIcon(m->shade);
    renderAndShow(getRegionSelected());
    showMapFields();
}

void setMappingColorCB(Widget, XtPointer client, XtPointer call)
{
    RegionMap *m = selectedMapMapping();
    if (!m) return;
    setDrapeChangedSinceSave(true);
    int n = callNumberMapping(client);
    auto *cb = static_cast<XmScaleCallbackStruct *>(call);
    // Numbers 0 to 2 store one channel and update the list cell only, which is quick enough while
    // a scale moves. Number 3 renders the region with the colour reached.
    if (n >= 0 && n <= 2 && cb) {
        uint8_t v = static_cast<uint8_t>(std::clamp(cb->value, 0, 255));
        (n == 0 ? m->colour.screenR : n == 1 ? m->colour.screenG : m->colour.screenB) = v;
    } else if (n == 3) {
        renderAndShow(getRegionSelected());
    }
    drawMappingCell(getRegionSelected(), getCurMap());
}

void mapRegionCB(Widget, XtPointer, XtPointer)
{
    DrapeRegion *g = regionAt(getRegionSelected());
    if (!g) {
        showDrapeStatus(drapeMessage(1051));
        return;
    }
    // Switches the region's rendering on or off by turns, whereas unMapRegionCB just switches it
    // off.
    g->rendered = !g->rendered;
    renderAndShow(getRegionSelected());
}

void unMapRegionCB(Widget, XtPointer, XtPointer)
{
    DrapeRegion *g = regionAt(getRegionSelected());
    if (!g) {
        showDrapeStatus(drapeMessage(1051));
        return;
    }
    // Pressing it again changes nothing, and the render brings the model back where no other
    // region covers it.
    g->rendered = 0;
    renderAndShow(getRegionSelected());
}

void changeGroupMapCB(Widget, XtPointer, XtPointer)
{
    gGroupMode = !gGroupMode;
    // Button and toggle show the same state, whichever of them was used.
    setOptionToggleMapping(4, gGroupMode != 0);
    if (Widget b = drapeWidget(kWidgetGroupButton)) setButtonIcon(b, gGroupMode ? "drape_groupIn" : "drape_groupOut", 0, 0);
}

void mappingListPress(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (!ev || ev->type != ButtonPress) return;
    // Read before it is cleared. The pick ends with any button press in the list, even one that
    // hits no cell.
    bool pick = texturePicked();
    clearTexturePick();
    MappingListHit h = mappingListHit(ev->xbutton.x, ev->xbutton.y, getPLastRegion(), getLastMap());
    if (!h.valid) return;
    // A press on a header concerns the current map of that region.
    int map = h.header ? getCurMap() : h.row;
    bool alt = ev->xbutton.state & Mod1Mask;
    // Remembered, because several cases below set the selection to -1 before selecting anew.
    int selected = getRegionSelected();
    switch (mappingListAction(static_cast<int>(ev->xbutton.button), alt, h.header, gClickedHeader >= 0, pick)) {
    case MappingListAction::Select:
        // A plain selection changes no mapping, so no render is asked for; another map still gets
        // its full one.
        selectRegionMap(h.column, map, 0, 0);
        drawHeader();
        break;
    case MappingListAction::SelectHeader:
        selectRegionMap(h.column, map, 0, 0);
        gPreviousHeader = gClickedHeader;
        gClickedHeader = h.column;
        drawHeader();
        break;
    case MappingListAction::SwapMaps:
        if (regionAt(selected)) swapRegionMaps(selected, h.column, getCurMap(), map);
        // Forces the full update even if the pressed cell was already selected. The former region
        // is then passed over there and so is rendered separately below.
        setRegionSelected(-1);
        selectRegionMap(h.column, map, 1, 0);
        redrawMappingList();
        if (regionAt(selected)) renderAndShow(selected);
        break;
    case MappingListAction::SwapEntries:
        // The regions change their places in the order, so the whole drape is rendered, not two
        // boxes.
        swapRegionEntries(gClickedHeader, h.column);
        renderDrape();
        setRegionSelected(-1);
        selectRegionMap(h.column, map, 1, 0);
        redrawMappingList();
        redrawImageView();
        break;
    case MappingListAction::ExchangeGeometry:
        // The mappings move to other outlines, so both regions may change anywhere and the whole
        // drape is rendered.
        exchangeRegionGeometry(gClickedHeader, h.column);
        renderDrape();
        setRegionSelected(-1);
        selectRegionMap(h.column, map, 1, 0);
        redrawMappingList();
        redrawImageView();
        break;
    case MappingListAction::ClearMark: clearMappingListMarks(); break;
    case MappingListAction::ApplyTexture:
        // Goes first, so that the selection below finds the new texture on the map and makes it
        // current in the panel.
        applyTextureToGroup(h.column, map);
        // On a cell the cell textured becomes the selected one; on a header
        // the selection stays.
        if (!h.header) selectRegionMap(h.column, map, 1, 0);
        redrawMappingList();
        break;
    case MappingListAction::CopyMap: {
        // The cell copied from loses its frame: it is drawn again under the
        // map it showed, once the new cell is the selected one.
        int from = getCurMap();
        // A change of the mapping list: no undo step (as for shade, colour
        // and the render flag), but a change to save.
        if (regionAt(selected)) {
            // Needs the selection as it was at the press, since the selected cell is the source
            // and the pressed one the target.
            copyRegionMap(selected, h.column, from, map);
            setDrapeChangedSinceSave(true);
        }
        setRegionSelected(-1);
        selectRegionMap(h.column, map, 1, 0);
        if (regionAt(selected)) drawMappingCell(selected, from);
        break;
    }
    case MappingListAction::Nothing: break;
    }
}
