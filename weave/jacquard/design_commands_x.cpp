// The jacquard window's conversion controls: their visibility and
// sensitivity by design and conversion type (setWeavesSelectionCB), the size
// and repeat menus (setJacWeaveCB), the shading direction
// (setJacShadeDirCB), the size labels of the design, the tone-curve box, and
// the window's side of the command table's hooks.
#include <Xm/Xm.h>
#include <Xm/MessageB.h>
#include <Xm/PanedW.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view_x.h"
#include "jacquard/jacquard_x.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_panel.h"
#include "jacquard/weave_blanket.h"
#include "jacquard/weft_layout.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

void layoutWeaveAssignmentPanel();
void applyWeaveDisplaySize();
void scrollToCurrentColor();
const char *message(int n);

void updateDesignSensitivity();
void setJacWeaveCB(Widget w, XtPointer client, XtPointer call);
void setJacShadeDirCB(Widget w, XtPointer client, XtPointer call);
void updateJacquardInfoText();
void drawToneCurve();
void bindDesignCommandLinks();

namespace {

ConversionSettings &cs = conversionSettings;
DesignImage &im = designImage;

bool simplified() { return userMode == -1; }
bool hasDesignDesignCommands() { return !im.pixels.empty() && im.width > 0 && im.height > 0; }
bool indexed() { return hasDesignDesignCommands() && im.imageType == 1; }
bool rgbDesignCommands() { return hasDesignDesignCommands() && im.imageType == 2; }
void show(int n, bool on) {
    if (Widget w = slot(n)) manageWidget(w, on ? 1 : 0);
}
void sensitive(int n, bool on) {
    if (Widget w = slot(n)) XtSetSensitive(w, on ? True : False);
}
void showParent(int n, bool on) {
    if (Widget w = slot(n); w && XtParent(w)) manageWidget(XtParent(w), on ? 1 : 0);
}
void showSpin(int n, bool on) {
    if (spinEntries) setSpinEntryVisible(n, on ? 1 : 0);
}
void sensitiveSpin(int n, bool on) {
    if (spinEntries) setSpinEntrySensitive(n, on ? 1 : 0);
}
Widget named(const char *name) {
    Widget window = slot(kSlotJacquardWindow);
    return window ? XtNameToWidget(window, name) : nullptr;
}
int numberDesignCommands(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

Widget toneBox() { return named("*jacquardToneCurve"); }

// The shading-direction toggles registered at creation.
Widget directionToggles[2] = {nullptr, nullptr};

void shadeDirection(int n, Widget w) {
    if (n == 0) {
        if (!directionToggles[0]) directionToggles[0] = w;
        else directionToggles[1] = w;
        return;
    }
    if (n == 3) {
        Widget first = directionToggles[0];
        if (first && XtParent(first))
            manageWidget(XtParent(first), hasDesignDesignCommands() && im.imageType == 0 && cs.conversionType == 4 && !simplified());
        return;
    }
    if (n != 1 && n != 2) return;
    if (w) {
        cs.shadeFlip = n - 1;
        updateConversionControls();
        return;
    }
    for (Widget t : directionToggles)
        if (t) XmToggleButtonSetState(t, False, False);
    if (Widget t = directionToggles[n - 1]) XmToggleButtonSetState(t, True, False);
}

// Every spin entry of the multi-weft settings bound to its setting.
void bindMultiWeftSpins() {
    const struct {
        int entry;
        int *value;
    } spins[] = {{30, &cs.extraWeftWishSystems}, {53, &cs.alwaysWeftWish}, {120, &cs.minimumWeftWish},
                 {52, &cs.skipWeftWish2},        {119, &cs.skipGroundWeftWish}, {78, &cs.skipWeftWish},
                 {200, &cs.clearLength},         {125, &cs.clearBack},  {54, &cs.attachWeftWish},
                 {51, &cs.protectWeftWish},      {76, &cs.protectWeftWish8}, {69, &cs.coupeLength},
                 {270, &cs.doubleCoupeExchange}};
    if (!spinEntries) return;
    for (const auto &s : spins) setSpinEntryInt(s.entry, s.value);
}

// The toggles of the window that show a conversion setting, in the Options
// menu and beside the design, with the command they send (instant
// conversion also sends 89 from beside the design).
struct SettingToggle {
    const char *names[2];
    int *value;
    int command;
};
const SettingToggle kSettingToggles[] = {
    {{"*joRegulator", "*jcRegulator"}, &conversionSettings.regulatorWeftWish, 82},
    {{"*joDoubleShade", "*jcDoubleShade"}, &conversionSettings.doubleShade, 29},
    {{"*joDither", "*jcDither"}, &conversionSettings.shadeDither, 30},
    {{"*joReinforce", "*jcReinforce"}, &conversionSettings.shadeReinforce, 32},
    {{"*joFlat", "*jcFlat"}, &conversionSettings.flatToFlat, 47},
    {{"*joShift1", "*jcShift1"}, &conversionSettings.shadeShift[0], 60},
    {{"*joShift2", "*jcShift2"}, &conversionSettings.shadeShift[1], 61},
    {{"*joInstant", "*jcInstant"}, &conversionSettings.instantConvert, 56},
    {{"*joFixFloats", "*jcFixFloats"}, &conversionSettings.fixFloats, 94},
    {{"*joKeepSize", nullptr}, &conversionSettings.keepWeaveSize, 46},
    {{"*joDensityImage", "*jcDensityImage"}, &conversionSettings.densityFromImage, 71},
    {{"*joResizeGround", "*jcResizeGround"}, &conversionSettings.resizeOnlyOnGround, 72},
    {{"*joFixSatin", "*jcFixSatin"}, &conversionSettings.fixSatin, 54},
    {{"*joKeepGround", "*jcKeepGround"}, &conversionSettings.coupeKeepGround, 65},
    {{"*joCoupeFace", nullptr}, &conversionSettings.coupeOnFace, 33},
    {{"*joProtectAlways", "*jcProtectAlways"}, &conversionSettings.coupeProtectAlways, 35},
    {{"*joDoubleCoupe", "*jcDoubleCoupe"}, &conversionSettings.doubleCoupe, 36},
    {{"*joFalseFringe", "*jcFalseFringe"}, &conversionSettings.falseFringe, 68},
    {{"*jcSkipGroundAlways", nullptr}, &conversionSettings.skipGroundAlways, 95},
    // Clear back is a count (spin entry 125) that its toggle flips between
    // 0 and 1: the toggle shows whether it is set.
    {{"*joClearBack", nullptr}, &conversionSettings.clearBack, 83},
};

void setNamedToggle(const char *name, bool on) {
    if (Widget w = named(name); w && (XmIsToggleButton(w) || XmIsToggleButtonGadget(w)))
        XmToggleButtonSetState(w, on ? True : False, False);
}

// Every toggle of a conversion setting shows its value.
void showSettingToggles() {
    for (const SettingToggle &t : kSettingToggles)
        for (const char *name : t.names)
            if (name) setNamedToggle(name, *t.value != 0);
    for (const char *name : {"*joPointTie", "*jcPointTie"}) setNamedToggle(name, pointTieOn());
}

bool isSettingToggleCommand(int n) {
    if (n == 55 || n == 89) return true;
    for (const SettingToggle &t : kSettingToggles)
        if (t.command == n) return true;
    return false;
}

// The point tie's end list in its two fields: the jacquard window's (slot
// 387) and the weave editor's end-list row, one list for operation 121.
void showPointTieText(Widget except) {
    Widget fields[2] = {slot(387), topLevel ? XtNameToWidget(topLevel, "*endList") : nullptr};
    for (Widget f : fields) {
        if (!f || f == except || !XmIsTextField(f)) continue;
        char *t = XmTextFieldGetString(f);
        const bool same = t && cs.pointTie == t;
        XtFree(t);
        if (!same) XmTextFieldSetString(f, const_cast<char *>(cs.pointTie.c_str()));
    }
}

// The settings just read shown: their spin entries (the weave-blanket ones
// with the weave-blanket conversion), the shading direction, the toggles and
// the controls they make shown or sensitive.
void showReadConversionValues() {
    if (spinEntries) {
        bindMultiWeftSpins();
        const ConversionSpinBinding *b = conversionSpinBindings();
        for (int i = 0; i < kConversionSpinCount; ++i) {
            const int entry = b[i].entry;
            if ((entry == 169 || entry == 170 || entry == 171) && cs.conversionType != 9) continue;
            setSpinEntryInt(entry, b[i].variable);
        }
    }
    shadeDirection(cs.shadeFlip ? 2 : 1, nullptr);
    showSettingToggles();
    showPointTieText(nullptr);
    sensitive(878, cs.skipGroundWeftWish != 0);
    // The coupé-protect field and spin entry 270 show when the setting is on
    // for type 8 outside the simplified mode. The settings reader would show
    // them whenever the setting is on, while the window's layout for the
    // conversion type, which runs again after every read, shows them for
    // type 8 only; of the two this follows the one a user expects: a control
    // of the coupé conversion does not stand in a window of another type.
    const bool protect = cs.coupeProtectAlways && cs.conversionType == 8 && !simplified();
    show(80, protect);
    showSpin(270, protect);
    sensitiveSpin(270, cs.doubleCoupe != 0);
    if (Widget t = topLevel ? XtNameToWidget(topLevel, "*c134") : nullptr; t && XmIsToggleButton(t))
        XmToggleButtonSetState(t, cs.blanketTitleFlag ? True : False, False);
    sensitive(516, cs.conversionType == 9 && cs.blanketTitleFlag != 0);
    // The title read shows in its field (the field's own callback keeps it
    // the blanket's when the user types).
    if (Widget title = slot(516); title && XmIsTextField(title)) {
        char *t = XmTextFieldGetString(title);
        const bool same = t && cs.blanketTitle == t;
        XtFree(t);
        if (!same) XmTextFieldSetString(title, const_cast<char *>(cs.blanketTitle.c_str()));
    }
    // The weave size mode read ("MJ_WEAVE_SIZE=") in the multi-image
    // window's menu: the menu chooses what the multi-image conversion uses.
    if (Widget menu = topLevel ? XtNameToWidget(topLevel, "*miSizeMenu") : nullptr)
        setOptionMenuIndex(menu, cs.weaveSizeMenu);
}

void showSizeFields();
void showDivisionMenus();

const int kMultiWeftSpins[] = {30, 53, 120, 52, 119, 78, 200, 125, 54, 51, 76, 69};

// The controls brought in line with the design and the conversion type.
void applyControlRules() {
    updateDesignSensitivity();
    showSizeFields();
    showDivisionMenus();
    // A single-weft type has just put the multi-weft settings back to their
    // defaults: the toggles, and skip ground always's sensitivity, follow.
    showSettingToggles();
    sensitive(878, cs.skipGroundWeftWish != 0);
    const int type = cs.conversionType;
    const bool isRgb = rgbDesignCommands(), isIndexed = indexed();
    if (Widget menu = slot(66)) {
        setOptionMenuItemSensitive(menu, 0, !isRgb);
        for (int k = 2; k <= 4; ++k) setOptionMenuItemSensitive(menu, k, isIndexed);
    }
    const bool notSimple = !simplified();
    const bool titleOn = cs.blanketTitleFlag != 0;
    sensitive(57, isIndexed);
    for (int n : {58, 762, 971, 766, 972, 767, 768}) sensitive(n, isRgb);
    sensitive(53, isRgb && type == 4);
    show(53, notSimple);
    sensitive(359, isRgb && type == 4);
    sensitive(529, isRgb && type == 4);
    sensitive(516, type == 9 && titleOn);
    sensitive(358, !cs.shadeDither);
    sensitive(825, isRgb);
    for (int n : {514, 516, 515}) show(n, type == 9);
    showSpin(169, type == 9);
    showSpin(172, type == 4 && notSimple);
    sensitiveSpin(172, cs.shadeDither != 0);
    showSpin(214, isIndexed && notSimple);
    showSpin(230, isIndexed && cs.selvedgeWidth > 0 && notSimple);
    show(386, type == 3 && notSimple);
    show(387, type == 3 && pointTieOn() && notSimple);
    show(383, isIndexed && type == 3 && notSimple);
    show(513, notSimple && ((isIndexed && type == 3) || (isRgb && type == 4) || cs.weaveSizeMenu == 3));
    show(74, !isRgb && type == 4 && notSimple);
    for (int n : {75, 76, 358, 523, 524}) show(n, isRgb && type == 4 && notSimple);
    show(530, isRgb && type == 4);
    show(397, type == 3 || type == 4 || type == 7 || type == 8);
    if (Widget box = toneBox()) manageWidget(box, !isRgb && type == 4 && notSimple);
    shadeDirection(3, nullptr);
    // The image's pane: 50 pixels high at least, the screen's height at most.
    if (Widget image = slot(62); image && XtParent(image) && XtParent(XtParent(image)) &&
                                 XmIsPanedWindow(XtParent(XtParent(image))))
        XtVaSetValues(XtParent(image), XmNpaneMinimum, 50, XmNpaneMaximum, std::max(50, displayGlobals.screenHeight),
                      nullptr);
    // The direction toggles show the setting read with the fabric.
    shadeDirection(cs.shadeFlip ? 2 : 1, nullptr);

    const int multiSlots[] = {613, 78, 79, 80, 665, 50, 51, 473, 913, 951, 878};
    if (isRgb) {
        for (int n : {77, 65, 73}) show(n, type == 4);
        if (type == 4) layoutWeaveAssignmentPanel();
        for (int n : multiSlots) show(n, false);
        showParent(474, false);
        for (int n : kMultiWeftSpins) showSpin(n, false);
        showSpin(270, false);
        showSpin(87, false);
        showSpin(82, type == 4);
        showSpin(126, type == 4);
        refreshWeaveAssignment(1);
    } else {
        showSpin(82, false);
        showSpin(126, false);
        if (type == 7 || type == 8) {
            for (int n : {50, 51, 473, 913, 951}) show(n, true);
            showParent(474, true);
            show(878, notSimple);
            for (int n : {474, 913, 473}) sensitive(n, cs.alwaysWeftWish != 0);
            showSpin(87, false);
            for (int n : {30, 53, 120, 52, 119, 78, 200, 125, 54}) showSpin(n, true);
            showSpin(51, type == 7 && notSimple);
            showSpin(76, type == 8);
            showSpin(69, type == 8);
            show(665, notSimple);
            show(702, notSimple);
            const bool eight = type == 8 && notSimple;
            for (int n : {613, 78, 79}) show(n, eight);
            show(80, eight && cs.coupeProtectAlways);
            showSpin(270, eight && cs.coupeProtectAlways);
        } else {
            for (int n : {702, 50, 51, 473, 913, 951, 878}) show(n, false);
            showParent(474, false);
            for (int n : kMultiWeftSpins) showSpin(n, false);
            showSpin(87, cs.doubleShade && notSimple);
            showSpin(270, false);
            for (int n : {613, 78, 79, 80, 665}) show(n, false);
        }
        bindMultiWeftSpins();
        if (hasDesignDesignCommands()) layoutWeaveAssignmentPanel();
        for (int n : {65, 77, 73}) show(n, true);
        refreshWeaveAssignment(1);
    }
    // The common end.
    sensitive(702, isIndexed && designRepeatsX() > 1);
    sensitive(970, isIndexed);
    show(703, notSimple);
    struct stat st;
    sensitive(5, !im.fileName.empty() && stat(im.fileName.c_str(), &st) == 0);
    if (type == 4 && isIndexed) drawToneCurve();
}

// The widgets a command shows, hides or sets.
void afterCommand(int n) {
    const bool notSimple = !simplified();
    // The setting's toggles here and in the Options menu show it.
    if (isSettingToggleCommand(n)) showSettingToggles();
    switch (n) {
    // Choice: the command's own rule shows spin entry 87 whenever the
    // switch is on, the window's layout only for an indexed design of a
    // type other than 7 and 8; the toggle follows the layout, so that it
    // never shows a field the window's type hides.
    case 29:
        showSpin(87, cs.doubleShade && notSimple && indexed() && cs.conversionType != 7 && cs.conversionType != 8);
        break;
    case 30:
        sensitiveSpin(172, cs.shadeDither != 0);
        sensitive(358, !cs.shadeDither);
        break;
    case 35:
        show(80, cs.coupeProtectAlways && notSimple);
        showSpin(270, cs.coupeProtectAlways && notSimple);
        break;
    case 36: sensitiveSpin(270, cs.doubleCoupe != 0); break;
    case 51:
    case 52:
    case 64:
        showSpin(217, n != 64);
        show(596, n == 64);
        break;
    // Choice: the command's own rule shows slot 387 whenever the switch is
    // on; the layout's rule (type 3, not simplified) is followed, as for
    // spin entry 87 above.
    case 55: show(387, pointTieOn() && cs.conversionType == 3 && notSimple); break;
    case 27:
    case 28:
    case 18:
    case 22:
    case 24:
    case 26:
    case 48:
    case 67:
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 87:
    case 88: updateJacquardInfoText(); break;
    default: break;
    }
}

void readSizeFields() {
    if (Widget w = slot(70)) im.jacquardWeaveWidth = getIntField(w, 1, kJacquardWeaveMax);
    if (Widget w = slot(72)) im.jacquardWeaveHeight = getIntField(w, 1, kJacquardWeaveMax);
}
void showSizeFields() {
    if (Widget w = slot(70)) im.jacquardWeaveWidth = setIntField(w, im.jacquardWeaveWidth, 1, kJacquardWeaveMax);
    if (Widget w = slot(72)) im.jacquardWeaveHeight = setIntField(w, im.jacquardWeaveHeight, 1, kJacquardWeaveMax);
}
void showDivisionMenus() {
    if (Widget w = slot(67)) setOptionMenuIndex(w, designRepeatsX() - 1);
    if (Widget w = slot(68)) setOptionMenuIndex(w, designRepeatsY() - 1);
}
void refreshImage() {
    if (Widget w = slot(kSlotJacquardImage)) exposeImageCB(w, const_cast<char *>("2"), nullptr);
    redrawJacquardImage();
    updateJacquardInfoText();
}
void clearWindow() {
    for (int n : {kSlotJacquardImage, kSlotJacquardWeaveGrid})
        if (Widget w = slot(n); w && XtIsRealized(w)) XClearWindow(XtDisplay(w), XtWindow(w));
}

// ---- tone curve box ------------------------------------------------------------------

void toneEnter(Widget w, XtPointer, XEvent *, Boolean *) { XmProcessTraversal(w, XmTRAVERSE_CURRENT); }

}  // namespace

void drawToneCurve() {
    Widget box = toneBox();
    if (!box || !isWidgetViewable(box)) return;
    Display *dpy = XtDisplay(box);
    const Window win = XtWindow(box);
    Dimension width = 0, height = 0;
    XtVaGetValues(box, XmNwidth, &width, XmNheight, &height, nullptr);
    ToneCurve &t = toneCurve;
    // A square box: the row may have made the area wider than it is high.
    t.boxSize = std::max<int>(16, std::min(width, height));
    const int S = t.boxSize;
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    const int screen = DefaultScreen(dpy);
    // The point markers reach past the square: the whole area first.
    XClearWindow(dpy, win);
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    XFillRectangle(dpy, win, gc, 0, 0, unsigned(S), unsigned(S));
    XSetForeground(dpy, gc, BlackPixel(dpy, screen));
    XDrawRectangle(dpy, win, gc, 0, 0, unsigned(S - 1), unsigned(S - 1));
    int px[4], py[4];
    for (int k = 0; k < 4; ++k) toneCurvePointInBox(k, &px[k], &py[k]);
    for (int k = 0; k < 3; ++k) XDrawLine(dpy, win, gc, px[k], py[k], px[k + 1], py[k + 1]);
    // Points 1 and 2 filled in two colours; the current one framed.
    XColor colour, exact;
    const Colormap map = DefaultColormap(dpy, screen);
    const char *names[2] = {"blue", "red"};
    for (int k = 1; k <= 2; ++k) {
        if (XAllocNamedColor(dpy, map, names[k - 1], &colour, &exact)) XSetForeground(dpy, gc, colour.pixel);
        XFillRectangle(dpy, win, gc, px[k] - 4, py[k] - 4, 9, 9);
    }
    XSetForeground(dpy, gc, BlackPixel(dpy, screen));
    const int c = std::clamp(t.currentPoint, 0, 3);
    XDrawRectangle(dpy, win, gc, px[c] - 4, py[c] - 4, 8, 8);  // 9 x 9 pixels
    // The values of points 1 and 2 on white boxes, top left and bottom right.
    if (XftDraw *draw = xftDrawForDrawable(win)) {
        static XftFont *font = nullptr;
        if (!font) font = XftFontOpenName(dpy, screen, "sans-8");
        XftColor ink;
        XRenderColor black = {0, 0, 0, 0xffff};
        if (font && XftColorAllocValue(dpy, DefaultVisual(dpy, screen), map, &black, &ink)) {
            for (int k = 1; k <= 2; ++k) {
                char text[32];
                std::snprintf(text, sizeof text, " %d, %d ", t.x[k], t.y[k]);
                XGlyphInfo extent;
                XftTextExtentsUtf8(dpy, font, reinterpret_cast<const FcChar8 *>(text), int(std::strlen(text)), &extent);
                const int w = extent.xOff, h = font->ascent + font->descent;
                const int x = k == 1 ? 1 : S - 1 - w, y = k == 1 ? 1 : S - 1 - h;
                XSetForeground(dpy, gc, WhitePixel(dpy, screen));
                XFillRectangle(dpy, win, gc, x, y, unsigned(w), unsigned(h));
                XftDrawStringUtf8(draw, &ink, font, x, y + font->ascent, reinterpret_cast<const FcChar8 *>(text),
                                  int(std::strlen(text)));
            }
            XftColorFree(dpy, DefaultVisual(dpy, screen), map, &ink);
        }
    }
    XFreeGC(dpy, gc);
}

void updateDesignSensitivity() {
    const bool on = hasDesignDesignCommands();
    for (int n : {54, 501, 650, 503, 504, 505, 506, 507, 508, 509, 814, 328, 873, 69, 71, 67, 68, 66, 70, 72})
        sensitive(n, on);
}

void setJacWeaveCB(Widget w, XtPointer client, XtPointer) {
    const int n = numberDesignCommands(client);
    // The entry: the chosen button's place in its menu.
    readSizeFields();
    setJacquardWeaveMenu(n, w ? getOptionMenuIndex(w) : 0);
    if (n == 44) sensitive(702, indexed() && designRepeatsX() > 1);
    updateJacquardInfoText();
}

void setJacShadeDirCB(Widget w, XtPointer client, XtPointer) {
    const int n = numberDesignCommands(client);
    shadeDirection(n, w);
}

void updateJacquardInfoText() {
    static JacquardInfoState last;
    if (!noteJacquardInfoValues(&last)) return;
    Widget widthLabel = named("*jcWidthInfo"), heightLabel = named("*jcHeightInfo");
    if (!widthLabel || !heightLabel) return;
    // The width and the height in the units of the fabric's width and
    // height fields (4 and 5), which follow the mixed unit system too.
    auto size = [](double threads, double density, bool metric) {
        const double cm = density > 0 ? threads * 10 / density : 0;
        char text[48];
        std::snprintf(text, sizeof text, "%.2f", metric ? cm : cm / 2.54);
        std::string s = text;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    };
    const bool metricX = fieldIsMetric(4) != 0, metricY = fieldIsMetric(5) != 0;
    char text[256];
    const int outEnds = conversionEnds(), outPicks = conversionPicksWanted();
    if (outEnds != weaveState.ends)
        std::snprintf(text, sizeof text, "%s", message(48));
    else
        std::snprintf(text, sizeof text, "%s: %s %s", message(48),
                      size(weaveState.ends, fabricProperties.warpDensity, metricX).c_str(), unitNameInCm(metricX));
    setLabelText(widthLabel, text);
    if (outPicks != weaveState.picks)
        std::snprintf(text, sizeof text, "%s", message(49));
    else
        std::snprintf(text, sizeof text, "%s: %s %s", message(49),
                      size(weaveState.picks, fabricProperties.weftDensity, metricY).c_str(), unitNameInCm(metricY));
    setLabelText(heightLabel, text);
    if (!im.loaded) return;
    if (im.width == 0 || im.height == 0) {
        im.pixels.clear();
        return;
    }
    static Pixel normal = 0;
    static bool normalKnown = false;
    if (!normalKnown) {
        XtVaGetValues(widthLabel, XmNbackground, &normal, nullptr);
        normalKnown = true;
    }
    XColor blue, exact;
    Display *dpy = XtDisplay(widthLabel);
    const Pixel bluePixel =
        XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), "light blue", &blue, &exact) ? blue.pixel
                                                                                                       : normal;
    XtVaSetValues(widthLabel, XmNbackground, jacquardSizeIsWholeRepeat(0) ? bluePixel : normal, nullptr);
    XtVaSetValues(heightLabel, XmNbackground, jacquardSizeIsWholeRepeat(1) ? bluePixel : normal, nullptr);
}

void bindDesignCommandLinks() {
    DesignCommandHooks &h = designCommandHooks;
    // The program runs from its own folder, where the paint program lies
    // beside it; kept as a full path in case the folder changes later.
    if (programFolder.empty()) {
        char here[4096];
        if (getcwd(here, sizeof here)) programFolder = here;
    }
    h.readSizeFields = readSizeFields;
    h.showSizeFields = showSizeFields;
    h.showDivisionMenus = showDivisionMenus;
    h.refreshImage = refreshImage;
    h.applyControls = [] {
        if (slot(kSlotJacquardWindow)) applyControlRules();
    };
    h.updateSensitivity = updateDesignSensitivity;
    h.updateTitle = [] { updateWindowTitle(im.fileName.c_str(), 20); };
    h.afterCommand = afterCommand;
    h.drawToneCurve = drawToneCurve;
    h.clearWindow = clearWindow;
    h.layoutPanel = layoutWeaveAssignmentPanel;
    h.applyDisplaySize = applyWeaveDisplaySize;
    h.scrollToCurrent = scrollToCurrentColor;
    installWeaveBlanketHooks();
    jacquardLinks.showTypeMenuEntry = [](int entry) {
        if (Widget w = slot(66)) setOptionMenuIndex(w, entry);
    };
    if (Widget box = toneBox()) {
        XtAddEventHandler(box, EnterWindowMask | ButtonPressMask, False, toneEnter, nullptr);
    }
    resetJacquardColorSelection();
    showConversionModeMenu(cs.conversionType);
    showSizeFields();
    showDivisionMenus();
    h.toggleState = [](Widget w) {
        return XmIsToggleButton(w) || XmIsToggleButtonGadget(w) ? int(XmToggleButtonGetState(w)) : -1;
    };
    jacquardLinks.showConversionValues = showReadConversionValues;
    jacquardLinks.showPointTieText = [] { showPointTieText(nullptr); };
    showSettingToggles();
}

// The weave blanket's title typed in its field (slot 516) is the one the
// blanket weaves and the fabric file keeps.
void blanketTitleCB(Widget w, XtPointer, XtPointer) {
    if (!w || !XmIsTextField(w)) return;
    char *t = XmTextFieldGetString(w);
    cs.blanketTitle = t ? t : "";
    XtFree(t);
}

// A list typed into either point-tie field is the point tie's, shown in the
// other field too.
void pointTieTextCB(Widget w, XtPointer, XtPointer) {
    if (!w || !XmIsTextField(w)) return;
    char *t = XmTextFieldGetString(w);
    cs.pointTie = t ? t : "";
    XtFree(t);
    showPointTieText(w);
}
