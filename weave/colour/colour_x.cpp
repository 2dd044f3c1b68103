/*
 * Turns RGB triples into X pixels through temporary colour entries and uses them as widget
 * colours. The view contexts instead take pixels already stored in interfaceColors, so those
 * entries must have their pixels before makeViewGCs runs. The last part sets the shared blanket
 * mode and brings the toggles of two windows into line with it.
 */
#include "colour/colour_x.h"

#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>

Widget colourSwatchWidgets[kColourSwatches];
GC viewGCs[kViewGCs];
const int viewGCColors[kViewGCs] = {kGrey50, kGrey65, kGrey80, kRed, kWeaveGrid1,
                                    kGreen, kMagenta, kWeaveGrid2, kWeaveBackground};
unsigned long midGreyPixel = 0;

namespace {
unsigned long pixelOf(const int rgb[3]) {
    ColorEntry e{};
    setColorEntryFromRGB(rgb, &e);
    return e.pixel;
}
}  // namespace

void paintWidgetBackground(Widget w) {
    if (!w) return;
    ColorEntry e{};
    const int *rgb = colourLinks.windowBackgroundRGB;
    e.screenR = e.printR = static_cast<uint8_t>(rgb[0]);
    e.screenG = e.printG = static_cast<uint8_t>(rgb[1]);
    e.screenB = e.printB = static_cast<uint8_t>(rgb[2]);
    e.screenError = e.printError = kNotMatched;
    matchAndSetColorPixels(&e, 1);
    XtVaSetValues(w, XmNbackground, static_cast<Pixel>(e.pixel), nullptr);
}

void setWidgetColorsFromRGB(Widget w, const int rgb[3]) {
    if (!w) return;
    const int white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // A grey value of 128 still gets white text; 129 is the first to get black.
    setWidgetColorsFromRGBs(w, rgb, greyValueOfRGB(rgb[0], rgb[1], rgb[2]) < 129 ? white : black);
}

void setWidgetColorsFromRGBs(Widget w, const int background[3], const int foreground[3]) {
    if (!w) return;
    XtVaSetValues(w, XmNbackground, static_cast<Pixel>(pixelOf(background)), XmNforeground,
                  static_cast<Pixel>(pixelOf(foreground)), nullptr);
}

void colourSwatches(const int rgb[kColourSwatches][3]) {
    for (int i = 0; i < kColourSwatches; ++i)
        if (colourSwatchWidgets[i]) setWidgetColorsFromRGB(colourSwatchWidgets[i], rgb[i]);
}

void makeViewGCs(Display *dpy, Drawable d) {
    if (!dpy || !d) return;
    for (int i = 0; i < kViewGCs; ++i) {
        XGCValues values;
        values.foreground = interfaceColors[viewGCColors[i]].pixel;
        // Only the fifth context gets width 0, which X draws as a thin line by the server's
        // fastest method.
        values.line_width = i == 4 ? 0 : 1;
        // A repeated call replaces the contexts, so a GC handle copied earlier is invalid
        // afterwards.
        if (viewGCs[i]) XFreeGC(dpy, viewGCs[i]);
        viewGCs[i] = XCreateGC(dpy, d, GCForeground | GCLineWidth, &values);
    }
    const int grey[3] = {128, 128, 128};
    midGreyPixel = pixelOf(grey);
}

// ---- pattern editor: blanket mode ---------------------------------------------

#include <Xm/ToggleB.h>

#include "colour/patterns.h"

void selectBlanketCB(Widget w, XtPointer clientData, XtPointer) {
    if (w && XmIsToggleButton(w)) {
        // Radio behaviour among the toggles beside it.
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(XtParent(w), XmNchildren, &children, XmNnumChildren, &count, nullptr);
        // The final False keeps XmToggleButtonSetState from firing value-changed callbacks, so
        // clearing a sibling does not start another mode change.
        for (Cardinal i = 0; i < count; ++i)
            if (children[i] != w && XmIsToggleButton(children[i])) XmToggleButtonSetState(children[i], False, False);
        XmToggleButtonSetState(w, True, False);
    }
    // Missing client data selects mode 0, and so does text without a leading number.
    blanketMode = clientData ? std::atoi(static_cast<const char *>(clientData)) : 0;
    // The pattern editor and the blankets' window show the same mode.
    Widget top = w;
    while (top && XtParent(top)) top = XtParent(top);
    // With a null widget the mode is still set, but there is no tree in which to update toggles.
    if (!top) return;
    for (const char *group : {"*patternBlanket", "*fdBlanket"})
        for (int i = 0; i < 3; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%d", group, i);
            // The leading "*" finds the toggle at any depth below the top widget; a window not yet
            // built yields null and is skipped.
            if (Widget t = XtNameToWidget(top, name)) XmToggleButtonSetState(t, i == blanketMode, False);
        }
}
