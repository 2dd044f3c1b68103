// The X side of the loom output: the loom output dialog's callbacks, the
// layout rows, the loom weaves view, the card preview and the Verdol
// preview. The logic lives in card_formats, loom_card and card_preview.
#include <X11/Shell.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/Xm.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <string>
#include <utility>

#include "colour/colour_table_x.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "shell/setupkeys.h"
#include "jacquard/jacquard_view_x.h"
#include "jacquard/card_formats.h"
#include "jacquard/loom_output_x.h"
#include "jacquard/card_preview.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "motifc/layer.h"
#include "motifc/textutil.h"
#include "motifc/wheel.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/unitfields.h"
#include "shell/module_calls.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "shell/spinentries.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/weave_state.h"

void oddCB(Widget w, XtPointer client, XtPointer call);
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer call);
void browseWCB(Widget w, XtPointer client, XtPointer call);
void previewJacCB(Widget w, XtPointer client, XtPointer call);
void previewVerdolCB(Widget w, XtPointer client, XtPointer call);
void displayPunchInfoCB(Widget w, XtPointer client, XtPointer call);
void cardToWeaveX();

// ---- texts of the loom output views ---------------------------------------------
namespace {
XftDraw *cardXftDraw = nullptr;
Drawable cardXftTarget = 0;
}  // namespace

XftDraw *useCardDrawable(Drawable d) {
    const DisplayGlobals &g = displayGlobals;
    if (!g.display || !d) return cardXftDraw;
    if (!cardXftDraw) {
        cardXftDraw = XftDrawCreate(g.display, d, g.visual, g.colormap);
        cardXftTarget = cardXftDraw ? d : 0;
    } else if (d != cardXftTarget) {
        XftDrawChange(cardXftDraw, d);
        cardXftTarget = d;
    }
    return cardXftDraw;
}

Drawable cardDrawable() { return cardXftTarget; }

XftFont *cardTextFont() { return smallXftFont ? smallXftFont : normalXftFont; }

int cardTextWidth(const std::string &text) {
    XftFont *font = cardTextFont();
    if (!font || !displayGlobals.display) return int(text.size()) * 6;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(displayGlobals.display, font, reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()),
                       &extents);
    return extents.xOff;
}

void drawCardText(Drawable d, int x, int y, const std::string &text, int colour) {
    XftFont *font = cardTextFont();
    XftDraw *draw = useCardDrawable(d);
    if (!font || !draw || text.empty()) return;
    XftDrawStringUtf8(draw, &xftColours[colour], font, x, y, reinterpret_cast<const FcChar8 *>(text.data()),
                      int(text.size()));
}

namespace {


Widget hookTypeMenus[kLayoutRows], hookCountFields[kLayoutRows];
Widget weftTypeMenus[kLayoutRows], weftCountFields[kLayoutRows];
Widget hookTypeButtons[kHookTypes];
int registrationCount = 0, typeButtonCount = 0, formatButtonCount = 0, destinationButtonCount = 100;
bool dialogSetUp = false;
GC previewGC = nullptr;

int number(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

Display *display() {
    Widget w = slot(0);
    return w ? XtDisplay(w) : nullptr;
}
GC gcFor(Widget w) {
    if (!previewGC && w && XtIsRealized(w)) previewGC = XCreateGC(XtDisplay(w), XtWindow(w), 0, nullptr);
    return previewGC;
}
unsigned long rgbPixel(uint32_t rgb) { return pixelOfRgb(int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255); }

void showWidget(int s, bool shown) {
    if (Widget w = slot(s)) manageWidget(w, shown ? 1 : 0);
}
void showRowOf(int s, bool shown) {
    if (Widget w = slot(s))
        if (Widget p = XtParent(w)) manageWidget(p, shown ? 1 : 0);
}

// ---- the format's controls -------------------------------------------------------
void showFormatControls() {
    for (int i = 0; i < loomControlCount; ++i) {
        const LoomControlRow &c = loomControlTable[i];
        const bool shown = loomControlShown(c.condition);
        if (c.kind == 1) setSpinEntryVisible(c.number, shown ? 1 : 0);
        else if (c.kind == 2) showRowOf(c.number, shown);
        else showWidget(c.number, shown);
    }
    const int n = loomLayout.cardFormat;
    if (Widget dialog = slot(kSlotLoomDialog))
        if (Widget menu = XtNameToWidget(dialog, "*loomFormat")) setOptionMenuIndex(menu, n);
    const char *labels[4];
    const bool option = formatOptionLabels(n, labels);
    if (Widget row = slot(kSlotFormatOptionRow)) manageWidget(row, option ? 1 : 0);
    if (option) {
        setLabelText(slot(kSlotFormatOptionTitle), labels[0]);
        for (int k = 0; k < 3; ++k) setLabelText(slot(kSlotFormatOption3 + k), labels[k + 1]);
    }
    if (Widget l = slot(kSlotLoomClassLabel)) setLabelText(l, message(n == 41 ? 442 : 410));
    showRowOf(kSlotLayoutTitle, !loomOutputState.hooksFromWeave);
    if (!loomOutputState.classJ) {
        if (Widget w = slot(kSlotCardWindow)) hideShellOfWidget(w);
        if (Widget w = slot(kSlotVerdolWindow)) hideShellOfWidget(w);
    }
}

void showLoomSpinEntries();

// The edges-and-fringe switch: the three counts, the edge rows while it is
// on, the conversion-type-8 control while it is off.
void showEdgesAndFringe() {
    showLoomSpinEntries();
    for (int i = 0; i < loomControlCount; ++i) {
        const LoomControlRow &c = loomControlTable[i];
        if (c.condition != kCondEJ && c.condition != kCondNotEType8) continue;
        const bool shown = loomControlShown(c.condition);
        if (c.kind == 1) setSpinEntryVisible(c.number, shown ? 1 : 0);
        else if (c.kind == 2) showRowOf(c.number, shown);
        else showWidget(c.number, shown);
    }
    if (Widget t = slot(kSlotEdgesToggle)) setToggleState(t, loomOutputState.edgesAndFringe);
}

void showDestination() {
    const int d = loomOutput.destination;
    std::string text = message(533);
    if (d == 3) {
        // The folder of the setting's path, where the card goes.
        text += " " + otherDestinationFolder(loomOutput.otherDestination) + "/";
    }
    if (d == 1) {
        const char *home = std::getenv("HOME");
        text += std::string(" ") + (home ? home : "") + "/Desktop/";
    }
    setLabelText(slot(kSlotDestinationLabel), text.c_str());
    for (int s : {kSlotFloppyPrepare, kSlotIndependentFilesToggle, kSlotFloppyLabel})
        if (Widget w = slot(s)) XtSetSensitive(w, d == 0);
    if (Widget w = slot(kSlotUsbEmulatorSlot)) XtSetSensitive(w, d == 6);
    const bool not18 = loomLayout.cardFormat != 18;
    setSpinEntryVisible(229, d == 6 && not18);
    showWidget(kSlotUsbEmulatorLabel, (d == 0 || d == 6) && not18);
    if (Widget menu = slot(kSlotDestinationMenu)) setOptionMenuIndex(menu, d);
}

// ---- layout rows ---------------------------------------------------------------
Widget rowLabel(bool weft, int i) {
    Widget count = weft ? weftCountFields[i] : hookCountFields[i];
    if (!count) return nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "%sL%d", weft ? "weft" : "hook", i);
    return XtNameToWidget(XtParent(count), name);
}

// What each layout row's widgets show: a row is written again only when the
// layout changed behind it (a layout read, rows inserted or deleted), so a
// count the user typed is read, not overwritten, when the rows refresh.
LayoutRow shownRows[2][kLayoutRows];
bool rowsShownOnce = false;

void showLayoutRow(bool weft, int i, bool always = true) {
    const LayoutRow &r = weft ? loomLayout.weftLayout[i] : loomLayout.hookLayout[i];
    LayoutRow &shown = shownRows[weft ? 1 : 0][i];
    if (Widget m = weft ? weftTypeMenus[i] : hookTypeMenus[i])
        if (always || r.letter != shown.letter) setOptionMenuIndex(m, std::clamp(r.letter, 0, kHookTypes - 1));
    if (Widget c = weft ? weftCountFields[i] : hookCountFields[i])
        if (always || r.count != shown.count) setIntField(c, r.count, 0, 131066);
    shown = r;
}

// The rows shown as a table: a column of labels, one of type menus and one
// of count fields, each as wide as its widest widget, every row as high as
// its tallest. (Packed in equal boxes the labels and the counts took the
// type menus' width.)
void placeRows(bool weft) {
    Widget rows[kLayoutRows][3];
    int n = 0;
    Dimension width[3] = {0, 0, 0}, height = 0;
    for (int i = 0; i < kLayoutRows; ++i) {
        Widget count = weft ? weftCountFields[i] : hookCountFields[i];
        Widget menu = weft ? weftTypeMenus[i] : hookTypeMenus[i];
        Widget label = rowLabel(weft, i);
        if (!count || !menu || !label || !XtIsManaged(count)) continue;
        Widget *r = rows[n++];
        r[0] = label, r[1] = menu, r[2] = count;
        for (int c = 0; c < 3; ++c) {
            Dimension w = 0, h = 0;
            XtVaGetValues(r[c], XmNwidth, &w, XmNheight, &h, nullptr);
            width[c] = std::max(width[c], w);
            height = std::max(height, h);
        }
    }
    const int gap = 4;
    for (int i = 0; i < n; ++i) {
        int x = 0;
        for (int c = 0; c < 3; ++c) {
            Dimension h = 0;
            XtVaGetValues(rows[i][c], XmNheight, &h, nullptr);
            // Labels right-aligned against their menus, all centred in the row.
            Dimension w = 0;
            XtVaGetValues(rows[i][c], XmNwidth, &w, nullptr);
            const int cx = c == 0 ? x + int(width[0]) - int(w) : x;
            XtVaSetValues(rows[i][c], XmNx, Position(cx), XmNy, Position(i * int(height) + (int(height) - int(h)) / 2), nullptr);
            x += int(width[c]) + gap;
        }
    }
}

void refreshRows(bool weft) {
    LayoutRow *layout = weft ? loomLayout.weftLayout : loomLayout.hookLayout;
    const int total = weft ? loomLayout.weftBytes * 8 : loomLayout.hooks;
    const int digits = weft ? (total > 8 ? 2 : 1) : total < 10 ? 1 : total < 100 ? 2 : total < 1000 ? 3 : total < 10000 ? 4 : 5;
    char format[16];
    std::snprintf(format, sizeof format, "%%0%dd:", digits);
    int s = 1;
    bool walking = true;
    for (int i = 0; i < kLayoutRows; ++i) {
        Widget count = weft ? weftCountFields[i] : hookCountFields[i];
        Widget menu = weft ? weftTypeMenus[i] : hookTypeMenus[i];
        Widget label = rowLabel(weft, i);
        if (walking) {
            if (count) layout[i].count = shownRows[weft ? 1 : 0][i].count = getIntField(count, 0, std::max(total - s + 1, 0));
            if (label) {
                char text[32];
                std::snprintf(text, sizeof text, format, s);
                setLabelText(label, text);
            }
            for (Widget w : {count, menu, label})
                if (w) manageWidget(w, 1);
            s += layout[i].count;
            if (layout[i].count == 0 || s > total) walking = false;
        } else {
            for (Widget w : {count, menu, label})
                if (w) manageWidget(w, 0);
        }
    }
    placeRows(weft);
}

// Wheel scrolling over the layout rows, once their scrolled window is there.
void installLayoutRowsWheel() {
    static bool installed = false;
    if (installed) return;
    Widget dialog = slot(kSlotLoomDialog);
    Widget scrolled = dialog ? XtNameToWidget(dialog, "*loomLayoutScroll") : nullptr;
    Widget box = dialog ? XtNameToWidget(dialog, "*loomLayoutBox") : nullptr;
    if (!scrolled || !box) return;
    installed = true;
    Widget v = nullptr, h = nullptr;
    XtVaGetValues(scrolled, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, nullptr);
    addWheelScrolling(box, v, h, 0, 0);
    // The rows' labels, menus and fields take the wheel themselves: they hand
    // it to the box.
    struct Forward {
        static void handler(Widget, XtPointer box, XEvent *event, Boolean *) {
            if (event->type == ButtonRelease && event->xbutton.button >= 4 && event->xbutton.button <= 7)
                XtDispatchEventToWidget(static_cast<Widget>(box), event);
        }
        static void below(Widget w, Widget box) {
            if (!w || !XtIsComposite(w)) return;
            WidgetList kids = nullptr;
            Cardinal n = 0;
            XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
            for (Cardinal i = 0; i < n; ++i) {
                if (!XtIsWidget(kids[i])) continue;  // gadgets have no window of their own
                XtAddEventHandler(kids[i], ButtonReleaseMask, False, handler, box);
                below(kids[i], box);
            }
        }
    };
    Forward::below(box, box);
}

void refreshLayoutRowsX() {
    refreshRows(false);
    const bool weft = loomLayout.weftBytes != 0;
    if (weftCountFields[0]) {
        Widget box = XtParent(XtParent(weftCountFields[0]));
        manageWidget(box, weft ? 1 : 0);
    }
    if (weft) refreshRows(true);
    // As the format's controls show it: hidden with hooks from the weave too.
    showWidget(kSlotBonasWeftToggle, loomControlShown(kCondBonasWeft));
    updateLoomWeaveSlotList();
    // Extracting the weave by the layout needs a weave as wide as the layout.
    if (Widget w = slot(kSlotExtractByLayout))
        XtSetSensitive(w, isLayoutBoundaryHook(weaveState.ends, loomLayout.hooks, loomLayout.weftBytes) ? True : False);
}

// The loom layout's spin entries show its values again (after a layout was read).
void showLoomSpinEntries() {
    LoomLayoutSettings &L = loomLayout;
    const std::pair<int, int *> entries[] = {{33, &L.hooks}, {34, &L.weftBytes}, {36, &L.dropWireRows},
                                             {100, &L.maxWeftSelectors}, {118, &L.designType},
                                             {164, &L.elongateSelvedge}, {247, &L.plainWeaveSelvedge3},
                                             {210, &L.fringeSpeedCam}, {211, &L.groundShaftsCam},
                                             {215, &L.cutMarkSpeedCam}, {85, &L.topEdge}, {94, &L.bottomEdge},
                                             {86, &L.fringe}};
    for (const auto &[entry, value] : entries) setSpinEntryInt(entry, value);
}

// The zone, weave-shuffle and signal-thread fields (commands 432 to 434)
// and the texts they show.
constexpr const char *kLayoutTextFields[3] = {"*loomZoneField", "*loomWeaveShuffleField", "*loomSignalField"};
std::string &layoutText(int k) {
    LoomLayoutSettings &L = loomLayout;
    return k == 0 ? L.zones : k == 1 ? L.weaveShuffle : L.signalThreads;
}

void showLayoutTexts() {
    Widget dialog = slot(kSlotLoomDialog);
    for (int k = 0; k < 3 && dialog; ++k)
        if (Widget f = XtNameToWidget(dialog, kLayoutTextFields[k])) setTextFieldText(f, layoutText(k).c_str());
}

// A field's text is taken when it holds digits and blanks only, as a layout
// file has it; anything else rings the bell and the field shows the text kept.
void takeLayoutText(Widget w, int k) {
    if (!w) return;
    char *t = XmTextFieldGetString(w);
    const std::string text = t ? t : "";
    XtFree(t);
    if (text.find_first_not_of("0123456789 ") != std::string::npos) {
        beep();
        setTextFieldText(w, layoutText(k).c_str());
        return;
    }
    layoutText(k) = text;
}

// The dialog's toggles by their commands.
constexpr std::pair<int, const char *> kLoomToggles[] = {
    {400, "*tgRepeatFirst"}, {401, "*tgGzip"},          {402, "*tgRaiseUnused"},   {403, "*tgWeftFirst"},
    {405, "*tgEdges"},         {406, "*tgCutMark"},       {407, "*tgMirrorDobby"},
    {408, "*tgCenterFringe"}, {409, "*tgFilCoupe"},     {410, "*tgPreSelect"},     {411, "*tgInvertRegulator"},
    {412, "*tgShaftsLast"},  {413, "*tgPlainSkipped"},  {417, "*tgDos"},           {418, "*tgPadding"},
    {424, "*tgIndivisible"}, {425, "*tgInvertWeave"},   {426, "*tgPreSelectSpeed"}, {427, "*tgIndependent"},
    {429, "*tgIdleFringe"},  {430, "*tgHooksFromWeave"}, {431, "*tgEightDensities"},
};

void showLoomToggles() {
    Widget dialog = slot(kSlotLoomDialog);
    if (!dialog) return;
    for (const auto &[command, name] : kLoomToggles)
        if (Widget t = XtNameToWidget(dialog, name)) setToggleState(t, *loomToggleValue(command));
    // The selvedge shuffle is a mode, 0 to 2, shown in its menu.
    if (Widget m = slot(kSlotShuffleMode)) setOptionMenuIndex(m, std::clamp(loomLayout.selvedgeShuffle, 0, 2));
    // The dobby format's three radio toggles: options 3, 1 and 2.
    const std::pair<int, int> options[] = {{kSlotFormatOption3, 3}, {kSlotFormatOption1, 1}, {kSlotFormatOption2, 2}};
    for (const auto &[s, option] : options)
        if (Widget t = slot(s)) setToggleState(t, loomLayout.dobbyFormatOption == option);
    setSpinEntrySensitive(215, loomLayout.cutMark);
}

void showAllLayoutRows() {
    for (int i = 0; i < kLayoutRows; ++i) {
        showLayoutRow(false, i);
        showLayoutRow(true, i);
    }
    rowsShownOnce = true;
}
// The rows whose layout changed since they were shown.
void showChangedLayoutRows() {
    if (!rowsShownOnce) {
        showAllLayoutRows();
        return;
    }
    for (int i = 0; i < kLayoutRows; ++i) {
        showLayoutRow(false, i, false);
        showLayoutRow(true, i, false);
    }
}

// ---- loom weaves view -------------------------------------------------------------
int loomWeaveCellSize = 3;
Time lastLoomWeaveClick = 0;
int lastLoomWeaveClickSlot = -1;

const int kLoomWeaveCaptions[14] = {575, 585, 597, 598, 599, 575, 531, 544, 804, 853, 575, 601, 602, 603};

std::string loomWeaveCaption(int s) {
    std::string c = message(kLoomWeaveCaptions[s]);
    if (s == 5) c += " 2";
    if (s == 10) c += " 3";
    return c;
}

void redrawLoomWeavesView() {
    Widget view = slot(kSlotLoomWeaves);
    if (!view || !XtIsRealized(view)) return;
    Display *dpy = XtDisplay(view);
    Window win = XtWindow(view);
    GC gc = gcFor(view);
    Dimension w = 0, h = 0;
    XtVaGetValues(view, XmNwidth, &w, XmNheight, &h, nullptr);
    const int n = loomWeaveSlotCount;
    // The dialog's edit button: for a selected slot that holds a weave.
    if (Widget edit = XtNameToWidget(XtParent(view), "loomWeavesEdit")) {
        const bool inRange = selectedLoomWeave >= 0 && selectedLoomWeave < kLoomWeaveCount;
        XtSetSensitive(edit, inRange && loomWeaves[selectedLoomWeave].matrix.bits ? True : False);
    }
    XClearWindow(dpy, win);
    if (n == 0) return;
    const int u = std::min(n * 512, int(h));
    XftFont *font = cardTextFont();
    const int lh = font ? font->ascent + font->descent : 13;
    const int ascent = font ? font->ascent : 10;
    for (int i = 0; i < n; ++i) {
        const int s = loomWeaveSlotList[i];
        const int y0 = i * u / n, y1 = (i + 1) * u / n;
        const BitMatrix &m = loomWeaves[s].matrix;
        const bool has = m.bits && m.width > 0 && m.height > 0;
        const bool selected = s == selectedLoomWeave;
        XSetForeground(dpy, gc, selected ? rgbPixel(0xc8d8f0) : rgbPixel(0xe8e8e8));
        XFillRectangle(dpy, win, gc, 0, y0, w, unsigned(has ? std::min(2 * lh, y1 - y0) : y1 - y0));
        const std::string caption = loomWeaveCaption(s);
        drawCardText(win, 3, y0 + ascent, caption, kXftBlack);
        if (has) {
            char text[128];
            const char *name = loomWeaves[s].name ? loomWeaves[s].name : "";
            std::snprintf(text, sizeof text, "%ux%u %s", unsigned(m.width), unsigned(m.height), name);
            const bool fits = loomWeaveSpansBody(m.height, loomCard.bodyPicks);
            drawCardText(win, 2, y0 + lh + ascent, text, fits ? kXftBlack : kXftRed);
            const int cell = std::max(loomWeaveCellSize, 1);
            const int top = y0 + 2 * lh;
            const int cols = int(w) / cell, rowsShown = std::max(0, (y1 - top) / cell);
            // The weave in the fabric's warp and weft colours.
            if (cols > 0 && rowsShown > 0)
                drawWeaveIcon(win, &m, 0, top, cols, rowsShown, cols * cell, rowsShown * cell, 0, 1, cell, 0, 0,
                              weaveState.warpThreadColors.data(), weaveState.weftThreadColors.data(), 0, 0, 0, 0, 0,
                              0, nullptr, nullptr);
        }
        if (selected) {
            XSetForeground(dpy, gc, rgbPixel(0x0000c0));
            XDrawRectangle(dpy, win, gc, 0, y0, w - 1, unsigned(std::max(y1 - y0 - 1, 0)));
        }
    }
}

// The view's tooltip, shown in the program's tooltip window: the pointer's
// last position and when it moved there, whether it is inside the view and
// whether the view has the tooltip up.
struct LoomWeavesTip {
    int rootX = 0, rootY = 0;
    std::chrono::steady_clock::time_point moved{};
    bool inside = false, shown = false;
    bool timer = false;
} loomTip;

void hideLoomWeavesTip() {
    if (loomTip.shown && tipShell) XtPopdown(tipShell);
    loomTip.shown = false;
}

void showLoomWeavesTip() {
    if (!topLevel) return;
    if (!tipShell) createTipWindow(topLevel);
    if (!tipShell || !tipLabel) return;
    XmString s = XmStringCreateLtoR(const_cast<char *>(message(1335)), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    XtVaSetValues(tipLabel, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtWidgetGeometry wanted{};
    XtQueryGeometry(tipLabel, nullptr, &wanted);
    Dimension tw = wanted.width, th = wanted.height;
    if (!tw || !th) XtVaGetValues(tipLabel, XmNwidth, &tw, XmNheight, &th, nullptr);
    int x = 0, y = 0;
    placeWeavePanelTooltip(loomTip.rootX, loomTip.rootY, tw, th, displayGlobals.screenWidth,
                           displayGlobals.screenHeight, &x, &y);
    XtVaSetValues(tipShell, XmNx, x, XmNy, y, XmNwidth, tw, XmNheight, th, nullptr);
    XtVaSetValues(tipLabel, XmNwidth, tw, XmNheight, th, nullptr);
    XtPopup(tipShell, XtGrabNone);
    loomTip.shown = true;
}

// Every second: the tooltip comes up once the pointer has rested inside the
// view for more than a second, and goes after 20 seconds.
void loomWeavesTipTick(XtPointer, XtIntervalId *) {
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, loomWeavesTipTick, nullptr);
    if (!loomTip.inside) return;
    const auto rest = std::chrono::steady_clock::now() - loomTip.moved;
    if (rest >= std::chrono::seconds(20)) hideLoomWeavesTip();
    else if (rest > std::chrono::seconds(1) && !loomTip.shown) showLoomWeavesTip();
}

void trackLoomWeavesPointer(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == LeaveNotify) {
        loomTip.inside = false;
        hideLoomWeavesTip();
        return;
    }
    int x = 0, y = 0;
    if (event->type == MotionNotify) x = event->xmotion.x_root, y = event->xmotion.y_root;
    else if (event->type == EnterNotify) x = event->xcrossing.x_root, y = event->xcrossing.y_root;
    else return;
    loomTip.inside = true;
    if (event->type == EnterNotify || x != loomTip.rootX || y != loomTip.rootY) {
        loomTip.rootX = x, loomTip.rootY = y;
        loomTip.moved = std::chrono::steady_clock::now();
        hideLoomWeavesTip();
    }
}

void loomLayoutChanged() {
    updateLoomWeaveSlotList();
    redrawLoomWeavesView();
}

void loomWeavesPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || loomWeaveSlotCount == 0) return;
    // A click takes the program's tooltip window down first, whichever view
    // put it up; the view's own comes back after the next second of rest.
    if (tipShell) XtPopdown(tipShell);
    loomTip.shown = false;
    loomTip.moved = std::chrono::steady_clock::now();
    Dimension h = 0;
    XtVaGetValues(w, XmNheight, &h, nullptr);
    const int n = loomWeaveSlotCount;
    const int u = std::max(1, std::min(n * 512, int(h)));
    const int index = std::min(n * event->xbutton.y / u, n - 1);
    const int s = loomWeaveSlotList[std::max(index, 0)];
    const unsigned button = event->xbutton.button;
    // The wheel's turns (buttons 4 to 7) are not clicks: they neither swap
    // nor copy weaves.
    if (button < 1 || button > 3) return;
    const bool shift = event->xbutton.state & ShiftMask;
    if (button == 1 && !shift) {
        if (s == lastLoomWeaveClickSlot && s == selectedLoomWeave && event->xbutton.time - lastLoomWeaveClick < 2000) {
            setBrowseLoadCB(w, const_cast<char *>("1"), nullptr);
            browseWCB(w, const_cast<char *>("30"), nullptr);
            raiseShellCB(w, const_cast<char *>("11"), nullptr);
            lastLoomWeaveClick = event->xbutton.time;
            return;
        }
        lastLoomWeaveClick = event->xbutton.time;
        lastLoomWeaveClickSlot = s;
        selectedLoomWeave = s;
    } else {
        if (s != selectedLoomWeave) {
            if (button == 3) copyWeaveEntry(&loomWeaves[selectedLoomWeave], &loomWeaves[s]);
            else swapWeaveEntries(&loomWeaves[selectedLoomWeave], &loomWeaves[s]);
            updateCardOrderLists();
        }
        selectedLoomWeave = s;
        // Buttons 2 and 3 (not button 1 with Shift) refill the selvedge
        // threading from a selvedge slot.
        if (button != 1 && (s == 0 || s == 5) && loomWeaves[s].matrix.bits && loomWeaves[s].matrix.width > 0) {
            const int which = s == 0 ? 0 : 1;
            for (int i = 0; i < kSelvedgeEnds; ++i) selvedgeThreading[which][i] = i % loomWeaves[s].matrix.width;
            assignShafts();
        }
    }
    redrawLoomWeavesView();
}

// ---- card preview --------------------------------------------------------------------
Widget cardChild(const char *name) {
    Widget shell = slot(kSlotCardWindow);
    return shell ? XtNameToWidget(shell, name) : nullptr;
}
Widget verdolChild(const char *name) {
    Widget shell = slot(kSlotVerdolWindow);
    return shell ? XtNameToWidget(shell, name) : nullptr;
}

uint32_t weftColourOfRow(int row) {
    // The thread colour of the weft colour sequence at the card row (the
    // sequence repeats over the card's rows); white without one.
    const PatternRecord &r = patternRecords[1];
    const int count = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (!ThreadColorTable || count <= 0 || row < 0) return 0xffffff;
    const int code = r.sequence[size_t(row % count)];
    if (code < 0 || code >= kThreadColorSlots) return 0xffffff;
    const ColorEntry &c = ThreadColorTable[code];
    return uint32_t(c.screenR) << 16 | uint32_t(c.screenG) << 8 | c.screenB;
}

void drawCardRect(int x, int y, int w, int h) {
    Widget area = slot(kSlotCardPreview);
    if (!area || !XtIsRealized(area) || !offscreenImage.image) return;
    Display *dpy = XtDisplay(area);
    Window win = XtWindow(area);
    const int ew = cardExtentWidth() - cardPreview.offsetX, eh = cardExtentHeight() - cardPreview.offsetY;
    // The card's part of the rectangle, clipped to the window (the
    // off-screen image grows with it).
    int cx = x, cy = y, cw = std::min(w, ew - x), ch = std::min(h, eh - y);
    clipRectToWidget(area, 0, 0, &cx, &cy, &cw, &ch);
    XImage *img = offscreenImage.image;
    const int bpp = img->bits_per_pixel / 8;
    if (loomCard.rows > 0 && cw > 0) {
        for (int band = 0; band < ch; band += kOffscreenHeight) {
            const int bh = std::min(kOffscreenHeight, ch - band);
            CardPreviewColours colours;
            cardPreview.rowGrid = setupInt(SK_IMAGE_GRID_VIEW) != 0;
            renderCardBand(reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, bpp, cx, cy + band, cw, bh, colours);
            putSharedImage(win, 0, 0, cx, cy + band, unsigned(cw), unsigned(bh));
        }
    }
    // Outside the card: cleared.
    if (x + w > std::max(ew, 0)) XClearArea(dpy, win, std::max(ew, x), y, unsigned(x + w - std::max(ew, x)), unsigned(h), False);
    if (y + h > std::max(eh, 0)) XClearArea(dpy, win, x, std::max(eh, y), unsigned(w), unsigned(y + h - std::max(eh, y)), False);
}

// Both rulers; with `which` 1 the hook ruler only, 2 the row ruler only.
void drawRulers(int which = 3) {
    Display *dpy = display();
    if (!dpy) return;
    Widget hr = cardChild("*cardHookRuler"), vr = cardChild("*cardRowRuler");
    for (Widget r : {hr, vr}) {
        if (!r || !XtIsRealized(r) || !(which & (r == hr ? 1 : 2))) continue;
        XClearWindow(dpy, XtWindow(r));
        GC gc = gcFor(r);
        const bool hook = r == hr;
        const auto marks = hook ? hookRulerMarks() : rowRulerMarks();
        XftFont *font = cardTextFont();
        const int ascent = font ? font->ascent : 10;
        for (const RulerMark &m : marks) {
            const int tw = cardTextWidth(m.text);
            const int x = hook ? m.position - tw - 3 : 0;
            const int y = hook ? 2 : m.position;
            XSetForeground(dpy, gc, rgbPixel(0xffffff));
            XFillRectangle(dpy, XtWindow(r), gc, x, y, unsigned(tw + 3), unsigned(ascent + 2));
            drawCardText(XtWindow(r), x + 1, y + ascent, m.text, kXftBlack);
        }
    }
}

void windowSize(Widget w, int *width, int *height) {
    Dimension ww = 0, hh = 0;
    if (w) XtVaGetValues(w, XmNwidth, &ww, XmNheight, &hh, nullptr);
    *width = ww;
    *height = hh;
}

void setScrollBar(Widget bar, int maximum, int page, int *value) {
    if (!bar) return;
    maximum = std::max(maximum, 1);
    page = std::clamp(page, 1, maximum);
    *value = std::clamp(*value, 0, maximum - page);
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, maximum, XmNsliderSize, page, XmNpageIncrement, page,
                  XmNincrement, 1, XmNvalue, *value, nullptr);
}

void layOutCardPreview() {
    Widget area = slot(kSlotCardPreview);
    windowSize(area, &cardPreview.windowWidth, &cardPreview.windowHeight);
    setScrollBar(cardChild("*cardHScroll"), cardExtentWidth(), cardPreview.windowWidth, &cardPreview.offsetX);
    setScrollBar(cardChild("*cardVScroll"), cardExtentHeight(), cardPreview.windowHeight, &cardPreview.offsetY);
    if (Widget one = cardChild("*cardZoomOne")) XtSetSensitive(one, cardPreview.zoom != 1);
    drawRulers();
}

void redrawCardPreview() {
    Widget area = slot(kSlotCardPreview);
    if (!area || !XtIsRealized(area)) return;
    windowSize(area, &cardPreview.windowWidth, &cardPreview.windowHeight);
    drawCardRect(0, 0, cardPreview.windowWidth, cardPreview.windowHeight);
    drawRulers();
}

bool prepareCardPreview(int verdol) {
    if (!buildLoomCard()) {
        showMessageBox(slot(kSlotErrorDialog), message(41));
        return false;
    }
    if (isReadBackFormat()) {
        loomCard.hookTypes.assign(size_t(std::max(loomLayout.hooks, 100) + 10), 6);
    } else {
        buildHookTypeMap(1);
        buildHookTypeMap(0);
    }
    raiseShellOfWidget(slot(verdol ? kSlotVerdolWindow : kSlotCardWindow));
    return true;
}

void cardPointerReadout(Widget w, XtPointer client, XEvent *event, Boolean *) {
    if (event->type != MotionNotify) return;
    const bool verdol = number(client) == 1;
    cardPreview.pointerX = event->xmotion.x;
    cardPreview.pointerY = event->xmotion.y;
    std::string text;
    if (verdol) {
        int ww = 0, hh = 0;
        windowSize(w, &ww, &hh);
        cardPreview.windowHeight = hh;
        text = verdolPointerText(event->xmotion.x, event->xmotion.y);
        layOutCardPreview();
    } else {
        text = cardPointerText(event->xmotion.x, event->xmotion.y);
    }
    if (!text.empty()) setDialogTitle(slot(verdol ? kSlotVerdolWindow : kSlotCardWindow), text.c_str());
}

int dragX = 0, dragY = 0;
// The hook count and weft bytes (insensitive while the hooks come from the
// weave), the edges-and-fringe toggle and the layout rows.
void showHooksFromWeave() {
    showLoomSpinEntries();
    setSpinEntrySensitive(33, !loomOutputState.hooksFromWeave);
    setSpinEntrySensitive(34, !loomOutputState.hooksFromWeave);
    if (Widget t = slot(kSlotEdgesToggle)) setToggleState(t, loomOutputState.edgesAndFringe);
    showAllLayoutRows();
    refreshLayoutRowsX();
}

}  // namespace
// The cursor the card preview shows (0: the window's normal one).
Cursor cardPreviewCursor = 0;
namespace {
void cardDragMotion(Widget, XtPointer, XEvent *event, Boolean *);
void cardButton(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == ButtonPress) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (event->type == ButtonPress && event->xbutton.button == 1) {
        dragX = event->xbutton.x;
        dragY = event->xbutton.y;
        XtAddEventHandler(w, Button1MotionMask, False, cardDragMotion, nullptr);
        // The move cursor while the card follows the pointer.
        if (moveCursor && XtIsRealized(w)) {
            XDefineCursor(XtDisplay(w), XtWindow(w), moveCursor);
            recolorWidgetCursor(w, moveCursor);
            cardPreviewCursor = moveCursor;
        }
    } else if (event->type == ButtonRelease && event->xbutton.button == 1) {
        XtRemoveEventHandler(w, Button1MotionMask, False, cardDragMotion, nullptr);
        if (XtIsRealized(w)) XUndefineCursor(XtDisplay(w), XtWindow(w));
        cardPreviewCursor = 0;
    }
}
void cardDragMotion(Widget, XtPointer, XEvent *event, Boolean *) {
    const int dx = event->xmotion.x - dragX, dy = event->xmotion.y - dragY;
    dragX = event->xmotion.x;
    dragY = event->xmotion.y;
    // Each bar moves only when its new value stays inside the card; its
    // value-changed callbacks scroll the preview (exposeCardScrollBarCB).
    auto move = [](const char *bar, int value, int maximum, int ruler) {
        if (value < 0 || value > maximum) return;
        if (Widget b = cardChild(bar)) XmScrollBarSetValues(b, value, 0, 0, 0, True);
        // Large cells with their grid: the whole window and that axis's
        // ruler again.
        if (cardPreview.zoom > 3 && cardPreview.grid) {
            redrawCardPreview();
            drawRulers(ruler);
        }
    };
    move("*cardHScroll", cardPreview.offsetX - dx, std::max(cardExtentWidth() - cardPreview.windowWidth, 0), 1);
    move("*cardVScroll", cardPreview.offsetY - dy, std::max(cardExtentHeight() - cardPreview.windowHeight, 0), 2);
}

bool readoutInstalled = false;
void installReadout() {
    if (readoutInstalled || !slot(kSlotCardPreview)) return;
    readoutInstalled = true;
    XtAddEventHandler(slot(kSlotCardPreview), PointerMotionMask, False, cardPointerReadout, const_cast<char *>("0"));
    if (Widget v = slot(kSlotVerdolArea))
        XtAddEventHandler(v, PointerMotionMask, False, cardPointerReadout, const_cast<char *>("1"));
}

// Ctrl with the wheel over the card preview zooms the card (button 4 in, 5
// out, the other way round with MOUSE_WHEEL_DOWN_ZOOM_IN=); over the Verdol
// preview it does nothing. Either way the turn goes no further: the general
// wheel handler would zoom the weave editor instead.
void cardWheelZoom(Widget w, XtPointer, XEvent *event, Boolean *cont) {
    if (event->type != ButtonRelease || !(event->xbutton.state & ControlMask)) return;
    const unsigned b = event->xbutton.button;
    if (b != 4 && b != 5) return;
    *cont = False;
    const bool in = (b == 4) != (setupInt(SK_MOUSE_WHEEL_DOWN_ZOOM_IN) != 0);
    if (w == slot(kSlotCardPreview)) zoomCardPreview(in ? 1 : -1, 0);
    else if (w == slot(kSlotLoomWeaves) && loomWeavesZoom) loomWeavesZoom(in);
}

void installPreviewHandlers() {
    installReadout();
    if (Widget a = slot(kSlotCardPreview)) {
        XtAddEventHandler(a, ButtonPressMask | ButtonReleaseMask, False, cardButton, nullptr);
        XtAddEventHandler(a, KeyPressMask, False, handleShortcutKey, nullptr);
        XtInsertEventHandler(a, ButtonReleaseMask, False, cardWheelZoom, nullptr, XtListHead);
        addWheelScrolling(a, cardChild("*cardVScroll"), cardChild("*cardHScroll"), 0, 0);
    }
    if (Widget v = slot(kSlotVerdolArea)) {
        XtInsertEventHandler(v, ButtonReleaseMask, False, cardWheelZoom, nullptr, XtListHead);
        addWheelScrolling(v, verdolChild("*verdolVScroll"), verdolChild("*verdolHScroll"), 0, 0);
    }
    if (Widget v = slot(kSlotLoomWeaves)) {
        XtAddEventHandler(v, ButtonPressMask, False, loomWeavesPress, nullptr);
        XtInsertEventHandler(v, ButtonReleaseMask, False, cardWheelZoom, nullptr, XtListHead);
        XtAddEventHandler(v, PointerMotionMask | EnterWindowMask | LeaveWindowMask, False, trackLoomWeavesPointer,
                          nullptr);
        if (!loomTip.timer && topLevel) {
            loomTip.timer = true;
            XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, loomWeavesTipTick, nullptr);
        }
    }
}

// Scrolls the card preview to the scroll bars' values: copies what stays
// visible and renders the uncovered strip.
void scrollCardTo(int newX, int newY) {
    Widget area = slot(kSlotCardPreview);
    const int dx = newX - cardPreview.offsetX, dy = newY - cardPreview.offsetY;
    if (!dx && !dy) return;
    const int w = cardPreview.windowWidth, h = cardPreview.windowHeight;
    cardPreview.offsetX = newX;
    cardPreview.offsetY = newY;
    if (!area || !XtIsRealized(area)) return;
    if (std::abs(dx) >= w || std::abs(dy) >= h || (dx && dy)) {
        redrawCardPreview();
        return;
    }
    Display *dpy = XtDisplay(area);
    GC gc = gcFor(area);
    Window win = XtWindow(area);
    if (dx) {
        XCopyArea(dpy, win, win, gc, std::max(dx, 0), 0, unsigned(w - std::abs(dx)), unsigned(h), std::max(-dx, 0), 0);
        drawCardRect(dx > 0 ? w - dx : 0, 0, std::abs(dx), h);
    } else {
        XCopyArea(dpy, win, win, gc, 0, std::max(dy, 0), unsigned(w), unsigned(h - std::abs(dy)), 0, std::max(-dy, 0));
        drawCardRect(0, dy > 0 ? h - dy : 0, w, std::abs(dy));
    }
    drawRulers();
    XFlush(dpy);
}

void drawVerdol() {
    Widget area = slot(kSlotVerdolArea);
    if (!area || !XtIsRealized(area)) return;
    Display *dpy = XtDisplay(area);
    Window win = XtWindow(area);
    GC gc = gcFor(area);
    int w = 0, h = 0;
    windowSize(area, &w, &h);
    XClearWindow(dpy, win);
    const LoomCard &C = loomCard;
    if (C.rows <= 0) return;
    XSetForeground(dpy, gc, rgbPixel(0));
    const int holes = std::min(verdolHoleCount, loomLayout.hooks);
    const int rowsShown = h / 50 + 1;
    for (int i = 0; i < rowsShown; ++i) {
        const int r = cardPreview.verdolOffsetY + i;
        if (r >= C.rows) break;
        const int shift = -i * 50;
        int topY = 1 << 30;
        for (int k = 0; k < holes; ++k) {
            int x = 0, y = 0;
            verdolHolePosition(k, h, cardPreview.verdolOffsetX, &x, &y);
            if (x < 40) continue;
            if (x > w) break;
            y += shift;
            topY = std::min(topY, y);
            if (C.bit(r, k)) XFillRectangle(dpy, win, gc, x - 1, y - 1, 4, 4);
            else XDrawPoint(dpy, win, gc, x, y);
        }
        if (topY == 1 << 30) continue;
        XDrawLine(dpy, win, gc, 0, topY - 6, w, topY - 6);
        char text[16];
        std::snprintf(text, sizeof text, "%d", r + 1);
        drawCardText(win, 1, topY + 27, text, kXftBlack);
    }
    for (int n = 1; n <= holes; n += 448) {
        const int x = (n / 8) * 5 + (n / 448) * 10 - cardPreview.verdolOffsetX + 42;
        if (x > w) break;
        char text[16];
        std::snprintf(text, sizeof text, "%d", n);
        drawCardText(win, x, h - 2, text, kXftBlack);
    }
}

void layOutVerdol() {
    int w = 0, h = 0;
    windowSize(slot(kSlotVerdolArea), &w, &h);
    setScrollBar(verdolChild("*verdolHScroll"), verdolRange(verdolHoleCount), w, &cardPreview.verdolOffsetX);
    setScrollBar(verdolChild("*verdolVScroll"), std::max(loomCard.bodyPicks + loomCard.extraRowCount, 1), 1,
                 &cardPreview.verdolOffsetY);
}

bool cardWindowShown() { return windowMapped[25] != 0; }

}  // namespace

// The slots of the loom weaves that the layout, the format and the control
// patterns need, and their view.
void redrawLoomWeaves() {
    updateLoomWeaveSlotList();
    redrawLoomWeavesView();
}

int loomWeavesCellSize() { return loomWeaveCellSize; }
bool loomWeavesTooltipShown() { return loomTip.shown && tipShell && isWidgetViewable(tipShell); }

// The loom weaves view's cells one pixel larger or smaller, within 1 to 16;
// the zoom buttons are insensitive at the limits.
void zoomLoomWeaves(bool in) {
    const int size = loomWeaveCellSize + (in ? 1 : -1);
    if (size < 1 || size > 16) return;
    loomWeaveCellSize = size;
    if (Widget b = slot(kSlotLoomWeavesZoomIn)) XtSetSensitive(b, size < 16);
    if (Widget b = slot(kSlotLoomWeavesZoomOut)) XtSetSensitive(b, size > 1);
    redrawLoomWeavesView();
}

// ---- Wc callbacks -----------------------------------------------------------------
void selectLoomFormatCB(Widget, XtPointer client, XtPointer) {
    selectLoomFormat(int(reinterpret_cast<intptr_t>(client)));
}

void initJacFormatCB(Widget w, XtPointer client, XtPointer) {
    const int n = number(client);
    switch (n) {
    case 0: {
        const int k = formatButtonCount++;
        if (k >= kCardFormats || !w) return;
        setLabelText(w, getCardFormatName(k));
        // The maker's picture beside the name, where the run tree has it.
        const char *maker = getCardFormatMaker(k);
        if (maker && *maker && access(iconPathOfImage(maker), R_OK) == 0)
            transpIconStringCB(w, const_cast<char *>(maker), nullptr);
        XtAddCallback(w, XmNactivateCallback, selectLoomFormatCB, reinterpret_cast<XtPointer>(intptr_t(k)));
        if (k == 0) {
            // The previews may be made after the dialog; then their first expose of the
            // loom weaves view attaches the readout.
            installReadout();
            Display *dpy = XtDisplay(w);
            if (HeightOfScreen(DefaultScreenOfDisplay(dpy)) < 1680)
                XtVaSetValues(XtParent(w), XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
        }
        return;
    }
    case 1:
        XtAddCallback(w, XmNactivateCallback, selectLoomFormatCB,
                      reinterpret_cast<XtPointer>(intptr_t(destinationButtonCount++)));
        return;
    case 2: {
        static const char *const icons[kHookTypes] = {
            "empty", "weave", "selvedgeLeft", "selvedgeRight", "shuttle", "shuttleBinary", "", "gear", "tension",
            "speed", "stop", "fringeLoom", "terry", "", "", "", "plain1", "plain2", "shuttleBinary", "selvedge2",
            "selvedge3", "idle", "cutX", "shuttleBinary", "draw-square-filled"};
        if (typeButtonCount >= kHookTypes) return;
        const int k = typeButtonCount++;
        hookTypeButtons[k] = w;
        if (*icons[k]) transpIconStringCB(w, const_cast<char *>(icons[k]), nullptr);
        return;
    }
    case 3:
        for (int k = 0; k < typeButtonCount; ++k) setLabelText(hookTypeButtons[k], hookTypeLabel(k));
        return;
    case 419:
        for (int i = 0; i < kLayoutRows; ++i) {
            if (w == hookCountFields[i]) loomOutputState.hookRowCursor = i;
            if (w == weftCountFields[i]) loomOutputState.weftRowCursor = i;
        }
        return;
    case 414:
        if (Widget f = slot(kSlotHookOrder)) {
            char *text = XmTextFieldGetString(f);
            hookOrderText = text ? text : "";
            XtFree(text);
        }
        break;
    case 415: {
        // The fabric's file name: its extension goes only when extensions are hidden.
        const std::string name = hideFileExtension(fileNameOfPath(setupPath(SK_PATH_FABRIC)), hideExtensions);
        if (Widget f = slot(kSlotCardName)) XmTextFieldSetString(f, const_cast<char *>(name.c_str()));
        return;
    }
    case 416:
        cardToWeaveX();
        return;
    case 432:
    case 433:
    case 434:
        takeLayoutText(w, n - 432);
        return;
    default:
        break;
    }
    // A toggle sets its setting to the state it shows; an entry of the
    // shuffle menu to its place in the menu.
    int state = -1;
    if (loomToggleValue(n) && w && (XmIsToggleButton(w) || XmIsToggleButtonGadget(w)))
        state = XmToggleButtonGetState(w) ? 1 : 0;
    if (n == 404 && w && XmIsPushButton(w)) state = getOptionMenuIndex(w);
    loomOutputCommand(n, state);
    if (n == 414 || n == 404) {
        if (Widget l = slot(kSlotHookOrderLabel)) setLabelText(l, loomCard.hookOrderLabel.c_str());
    }
    if (n == 406) setSpinEntrySensitive(215, loomLayout.cutMark);
    if (n == 404)
        if (Widget m = slot(kSlotShuffleMode)) setOptionMenuIndex(m, std::clamp(loomLayout.selvedgeShuffle, 0, 2));
    if (n >= 420 && n <= 423) showAllLayoutRows(), refreshLayoutRowsX();
    if (n == 405) showHooksFromWeave();  // 430 shows them through the dialog's hook
    // 430 sets the weave repeats to 0: the entry shows it.
    if (n == 430) setSpinEntryInt(92, &fabricProperties.jacquardWeaveRepeats);
    if (cardWindowShown() && n >= 400) previewJacCB(nullptr, const_cast<char *>("13"), nullptr);
}

// A radio toggle of the dobby format: the one turned on chooses (the one
// turned off by it says nothing).
void setDobbyFormatCB(Widget, XtPointer client, XtPointer call) {
    const auto *cb = static_cast<const XmToggleButtonCallbackStruct *>(call);
    if (cb && !cb->set) return;
    setDobbyFormat(number(client));
}
void heddleTypeCB(Widget, XtPointer client, XtPointer) { setHeddleType(number(client)); }

void registerLoomWCB(Widget w, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    if (!text || !*text) {
        const int k = registrationCount;
        if (k >= 160) return;
        ++registrationCount;
        Widget *table = k < 40 ? hookTypeMenus : k < 80 ? hookCountFields : k < 120 ? weftTypeMenus : weftCountFields;
        table[k % 40] = w;
        return;
    }
    // An entry of the shared type menu: the row whose menu posted it.
    const int type = std::clamp(std::atoi(text), 0, kHookTypes - 1);
    Widget menu = XmGetPostedFromWidget(XtParent(w));
    for (int i = 0; i < kLayoutRows; ++i) {
        if (menu == hookTypeMenus[i]) loomLayout.hookLayout[i].letter = shownRows[0][i].letter = type;
        if (menu == weftTypeMenus[i]) loomLayout.weftLayout[i].letter = shownRows[1][i].letter = type;
    }
    updateLoomWeaveSlotList();
    redrawLoomWeaves();
    if (cardWindowShown()) previewJacCB(nullptr, const_cast<char *>("13"), nullptr);
}

// Enter in a layout count or in the hooks and weft bytes entries: the rows,
// the loom weaves they need and the card follow.
void displayPunchInfoCB(Widget, XtPointer, XtPointer) {
    displayPunchInfo();
    if (Widget l = slot(kSlotHookOrderLabel)) setLabelText(l, loomCard.hookOrderLabel.c_str());
    redrawLoomWeaves();
    if (cardWindowShown()) previewJacCB(nullptr, const_cast<char *>("13"), nullptr);
}

bool loomWeavesViewSetUp() { return dialogSetUp; }

void exposeLoomWeavesCB(Widget, XtPointer, XtPointer) {
    if (!dialogSetUp) {
        dialogSetUp = true;
        cardPreview.zoom = 4;
        cardPreview.hookGridStep = cardPreview.rowGridStep = 8;
        static int shuffle[3] = {1200, 1, 2};
        static int delta[2] = {0, 0};
        setSpinEntryInt(224, &shuffle[0]);
        setSpinEntryInt(225, &shuffle[1]);
        setSpinEntryInt(226, &shuffle[2]);
        setSpinEntryInt(278, &delta[0]);
        setSpinEntryInt(279, &delta[1]);
        setSpinEntryInt(212, &cardPreview.hookGridStep);
        setSpinEntryInt(213, &cardPreview.rowGridStep);
        if (Widget m = slot(kSlotHeddleMenu)) setOptionMenuIndex(m, loomOutputState.heddleType);
        installPreviewHandlers();
        showLoomToggles();
        showLoomSpinEntries();
        showAllLayoutRows();
        refreshLayoutRowsX();
        showFormatControls();
        showDestination();
        updateLoomWeaveSlotList();
    }
    redrawLoomWeaves();
}

void previewJacCB(Widget, XtPointer client, XtPointer call) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    const int n = number(client);
    Widget area = slot(kSlotCardPreview);
    const bool realized = area && XtIsRealized(area);
    switch (n) {
    case 0: {
        if (!realized) return;
        // The exposed rectangle, then every further expose already queued.
        const auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (!cb || !cb->event || cb->event->type != Expose || cb->window != XtWindow(area)) {
            redrawCardPreview();
            return;
        }
        windowSize(area, &cardPreview.windowWidth, &cardPreview.windowHeight);
        XEvent e = *cb->event;
        do
            drawCardRect(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        while (XCheckTypedWindowEvent(XtDisplay(area), XtWindow(area), Expose, &e));
        return;
    }
    case 1:
        if (!realized) return;
        layOutCardPreview();
        return;
    case 2:
        cardRowWeftColour = weftColourOfRow;
        if (!dialogSetUp) exposeLoomWeavesCB(nullptr, nullptr, nullptr);
        if (prepareCardPreview(0)) {
            if (realized) layOutCardPreview(), redrawCardPreview();
        }
        return;
    case 5:
    case 6:
        zoomCardPreview(n == 5 ? 1 : -1, 0);
        return;
    case 7:
        cardPreview.grid = !cardPreview.grid;
        redrawCardPreview();
        return;
    case 8: redrawCardPreview(); return;
    case 9: zoomCardPreview(0, 1); return;
    case 10:
        cardPreview.weftColours = !cardPreview.weftColours;
        redrawCardPreview();
        return;
    case 11:
    case 12:
        if (realized && loomCard.rows > 0) drawRulers();
        return;
    case 13:
        if (!realized) return;
        // Not a jacquard format: the preview's window goes; the card is
        // built and laid out all the same.
        if (!loomOutputState.classJ) hideShellOfWidget(slot(kSlotCardWindow));
        if (!buildLoomCard()) {
            showMessageBox(slot(kSlotErrorDialog), message(41));
            return;
        }
        // Prepared as the preview prepares it: the read-back formats type
        // every hook G (dobby shafts), the others take the layout's maps.
        if (isReadBackFormat()) {
            loomCard.hookTypes.assign(size_t(std::max(loomLayout.hooks, 100) + 10), 6);
        } else {
            buildHookTypeMap(1);
            buildHookTypeMap(0);
        }
        layOutCardPreview();
        redrawCardPreview();
        return;
    default:
        return;
    }
}

void previewVerdolCB(Widget, XtPointer client, XtPointer) {
    static int preparedFor = -1;
    const int n = number(client);
    if (n == 2 || preparedFor != verdolHoleCount) {
        if (!prepareCardPreview(1)) return;
        preparedFor = verdolHoleCount;
    }
    // 3: the holes are placed at each drawing, so only the count they were
    // made for is forgotten; the bars follow below as for the others.
    if (n == 3) preparedFor = -1;
    if (!windowMapped[27]) return;
    // The bars' values first: laying out sets them from the offsets, and a
    // moved bar would be put back where it was.
    if (Widget b = verdolChild("*verdolHScroll")) XtVaGetValues(b, XmNvalue, &cardPreview.verdolOffsetX, nullptr);
    if (Widget b = verdolChild("*verdolVScroll")) XtVaGetValues(b, XmNvalue, &cardPreview.verdolOffsetY, nullptr);
    layOutVerdol();
    // 0 and 1 draw; 2 is drawn when its window is exposed.
    if (n == 0 || n == 1) drawVerdol();
}

void exposeCardScrollBarCB(Widget, XtPointer client, XtPointer) {
    const int n = number(client);
    if (n == 3) {
        drawRulers();
        return;
    }
    int x = cardPreview.offsetX, y = cardPreview.offsetY;
    if (Widget b = cardChild(n == 1 ? "*cardHScroll" : "*cardVScroll"))
        XtVaGetValues(b, XmNvalue, n == 1 ? &x : &y, nullptr);
    scrollCardTo(x, y);
}

void scrollCardPreviewByKey(int vertical, int direction) {
    Widget bar = cardChild(vertical ? "*cardVScroll" : "*cardHScroll");
    if (!bar) return;
    int value = 0, maximum = 0, size = 0;
    XtVaGetValues(bar, XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize, &size, nullptr);
    value = direction > 0 ? std::min(value + size / 2, maximum - size) : std::max(value - size / 2, 0);
    XmScrollBarSetValues(bar, value, 0, 0, 0, False);
    exposeCardScrollBarCB(bar, const_cast<char *>(vertical ? "2" : "1"), nullptr);
}

void zoomCardPreview(int step, int set) {
    if (!changeCardZoom(step, set)) return;
    layOutCardPreview();
    redrawCardPreview();
}

// The dialog's share of the loom output logic.
__attribute__((constructor)) static void installLoomDialogUi() {
    loomDialogUi.refreshLayoutRows = [] {
        installLayoutRowsWheel();
        showLoomSpinEntries();
        showChangedLayoutRows();
        refreshLayoutRowsX();
    };
    loomDialogUi.showFormat = showFormatControls;
    loomWeavesZoom = zoomLoomWeaves;
    loomDialogUi.showHookOrderLabel = [](const char *text) {
        if (Widget l = slot(kSlotHookOrderLabel)) setLabelText(l, text);
    };
    loomDialogUi.showDestination = showDestination;
    loomDialogUi.showEdgesAndFringe = showEdgesAndFringe;
    loomDialogUi.showHooksFromWeave = showHooksFromWeave;
    // The card name field follows each card a multi-file run writes.
    loomDialogUi.setCardName = [](const char *name) {
        if (Widget f = slot(kSlotCardName)) setTextFieldText(f, name);
    };
    loomDialogUi.showLayoutSettings = [] {
        if (!topLevel) return;
        showLoomToggles();
        showEdgesAndFringe();
        showAllLayoutRows();
        refreshLayoutRowsX();
        showLayoutTexts();
    };
    loomDialogUi.showClearedLayout = [] {
        if (!topLevel) return;
        showAllLayoutRows();
        refreshLayoutRowsX();
        showLayoutTexts();
    };
    loomDialogUi.weaveOperation = [](int n) {
        const std::string text = std::to_string(n);
        applyToWeaveCB(slot(kSlotMainWindow), const_cast<char *>(text.c_str()), nullptr);
    };
    loomDialogUi.readLevelFields = [](int kind) {
        if (kind == 5) readLoomSpeedValues();
        if (kind == 4) readWarpTensionValues();
        if (kind == 8)
            for (int k = 0; k < 9; ++k) {
                // The pile-height level fields are unit fields 49..57.
                if (!unitFieldWidget(49 + k) && levelValues[kLevelPileHeight][0][k])
                    registerUnitFieldWidget(49 + k, levelValues[kLevelPileHeight][0][k]);
                readUnitField(49 + k);
            }
    };
    loomDialogUi.layoutChanged = loomLayoutChanged;
    // (Not in the tools that read fabrics: they have no windows.)
    loomDialogUi.applyUserMode = [] {
        if (topLevel) applyUserMode(1);
    };
    loomDialogUi.dispatcherCommand = [](const char *command) { oddCB(slot(0), const_cast<char *>(command), nullptr); };
    loomDialogUi.showSlot = [](int s, int shown) {
        Widget w = slot(s);
        if (!shown || !w) return;
        if (!XtIsManaged(w)) XtManageChild(w);
        raiseShellOfWidget(w);
    };
}
