// The shift-variant popup of the weave-assignment panel (widget slot 64):
// up to 25 buttons, each labelled with a small fabric simulation of the
// current colour's weave at one shift; choosing one applies that shift.
// Everything goes through rayeCB:
//   0 registers the calling button, 1 applies the calling button's variant,
//   2 builds the variants, 3 remembers the chosen button, 4 (on unmap)
//   applies the chosen variant once the popup is gone (a choice while it is
//   still shown is dropped).
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "jacquard/jacquard_services.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/shift_variants.h"
#include "jacquard/weave_panel.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "weave_editor/weave_state.h"

void rayeCB(Widget w, XtPointer client, XtPointer call);

int stripeSelectedVariant = -1;

namespace {

constexpr int kLabelWidth = 150, kLabelHeight = 40;

Widget gButtons[kShiftVariantButtons] = {};
int gButtonCount = 0;

int buttonIndex(Widget w) {
    for (int i = 0; i < gButtonCount; ++i)
        if (gButtons[i] == w) return i;
    return -1;
}

// The simulation of the colour's weave, in place of the fabric weave for
// this one render, as the button's label.
bool labelButton(Widget button, WeaveEntry &entry) {
    Display *dpy = XtDisplay(button);
    Pixmap old = XmUNSPECIFIED_PIXMAP;
    XtVaGetValues(button, XmNlabelPixmap, &old, nullptr);
    if (old != XmUNSPECIFIED_PIXMAP && old != None) {
        XtVaSetValues(button, XmNlabelType, XmSTRING, XmNlabelPixmap, XmUNSPECIFIED_PIXMAP, nullptr);
        XFreePixmap(dpy, old);
    }
    const Pixmap pm = createPixmapChecked(kLabelWidth, kLabelHeight, DefaultDepthOfScreen(XtScreen(button)));
    if (!pm) return false;
    XImage *img = offscreenImage.image;
    if (img) {
        const int w = std::min(kLabelWidth, img->width), h = std::min(kLabelHeight, kOffscreenHeight);
        swapMatrices(&weaveState.weave, &entry.matrix);
        prepareRenderTables();
        renderFabric(reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, img->bits_per_pixel / 8, 0, 0, w, h,
                     h, screenResolution[0], screenResolution[1], 0, 0, 0);
        swapMatrices(&weaveState.weave, &entry.matrix);
        prepareRenderTables();
        putSharedImage(pm, 0, 0, 0, 0, unsigned(w), unsigned(h));
    }
    XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, pm, nullptr);
    XtManageChild(button);
    return true;
}

void buildVariants(WeaveEntry &entry) {
    const int made = renderShiftVariants(entry, stripeInverted, [&](int button) {
        if (button >= gButtonCount || !gButtons[button]) return true;
        if (!labelButton(gButtons[button], entry)) return false;
        XSync(XtDisplay(gButtons[button]), False);
        return true;
    });
    for (int i = made; i < gButtonCount; ++i)
        if (gButtons[i]) XtUnmanageChild(gButtons[i]);
}

void applyVariant(WeaveEntry &entry, Widget button) {
    const int index = buttonIndex(button);
    if (applyShiftVariant(entry, stripeInverted, index)) {
        updateConversionControls();
        refreshWeaveAssignment(0);
    }
}

bool popupViewable() {
    Widget menu = slot(64);
    if (!menu) return false;
    Widget shell = XtParent(menu);
    if (!shell || !XtIsRealized(shell)) return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a)) return false;
    return a.map_state == IsViewable;
}

}  // namespace

int shiftVariantButtonCount() { return gButtonCount; }
Widget shiftVariantButton(int i) { return i >= 0 && i < gButtonCount ? gButtons[i] : nullptr; }

void rayeCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n == 0) {
        if (gButtonCount < kShiftVariantButtons)
            gButtons[gButtonCount++] = w;
        else
            gButtons[kShiftVariantButtons - 1] = w;
        return;
    }
    WeaveEntry *entry = shiftVariantEntry();
    if (!entry) return;
    switch (n) {
    case 1: applyVariant(*entry, w); break;
    case 2:
        buildVariants(*entry);
        stripeSelectedVariant = -1;
        break;
    case 3:
        stripeSelectedVariant = buttonIndex(w);
        // A click on a button takes the menu down before the button is
        // activated, so its unmap came too early: the choice is applied now.
        if (!popupViewable()) rayeCB(w, const_cast<char *>("4"), nullptr);
        break;
    case 4:
        // A choice made while the menu is still on the screen is dropped.
        if (stripeSelectedVariant >= 0 && stripeSelectedVariant < gButtonCount && !popupViewable())
            applyVariant(*entry, gButtons[stripeSelectedVariant]);
        stripeSelectedVariant = -1;
        break;
    default: break;
    }
}
