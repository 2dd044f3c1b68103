// The window side of the WebGL page and the 3D viewer textures: the export
// settings' spin entries and toggles, the texture format toggles
// (view3DMformatCB), the first threads in view, the view switch and the
// time-outs that start the browser.
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "fabric/shell_commands.h"
#include "fabric/viewer_textures.h"
#include "fabric/webgl_page.h"
#include "shell/dispatcher.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "simulation/view/fabric_view.h"

void realViewCB(Widget w, XtPointer client, XtPointer call);

namespace {

int clientNumberViewer(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

Widget formatToggles[2] = {nullptr, nullptr};

void addTimeout(unsigned long ms, void (*callback)(void *, unsigned long *), void *data) {
    Widget w = slot(kSlotTopLevel);
    if (!w) w = slot(kSlotMainWindow);
    if (!w) {
        callback(data, nullptr);
        return;
    }
    XtAppAddTimeOut(XtWidgetToApplicationContext(w), ms, reinterpret_cast<XtTimerCallbackProc>(callback), data);
}

int scrollValue(int slotNumber) {
    Widget bar = slot(slotNumber);
    if (!bar) return 0;
    int v = 0;
    XtVaGetValues(bar, XmNvalue, &v, nullptr);
    return v;
}

// The first end at the view's left edge and the first pick at its bottom
// when the view is scrolled; 0 otherwise.
int firstThreadInView(int side) {
    if (scrollValue(side == 0 ? 40 : 41) == 0) return 0;
    int pixel = 0;
    if (side == 1) {
        Dimension h = 0;
        if (Widget main = slot(kSlotMainWindow)) XtVaGetValues(main, XmNheight, &h, nullptr);
        pixel = h;
    }
    return std::max(0, threadAtViewPixel(pixel, side));
}

void switchView(int mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", mode);
    realViewCB(slot(kSlotMainWindow), text, nullptr);
}

int currentViewMode() { return lastChosenViewKind; }

void ringBell() {
    if (Widget w = slot(kSlotTopLevel))
        if (XtDisplay(w)) XBell(XtDisplay(w), 0);
}

void setTransparencySensitive() {
    if (Widget t = slot(819)) XtSetSensitive(t, viewerTextures.format == 0);
}

}  // namespace

// Creation callback of the export settings: binds the spin entries of the
// WebGL page and the 3D textures, points the exports at the dispatcher's
// toggles and gives them the window side's hooks.
void viewerExportSetupCB(Widget, XtPointer, XtPointer) {
    webglSettings.noSmoothing = &commandSettings.webglOptions[0];
    webglSettings.statesOnly = &commandSettings.webglOptions[1];
    webglSettings.yarnColorNames = &commandSettings.webglOptions[2];
    webglSettings.nameOption = &commandSettings.webglMerge;
    commandSettings.textureSizeExponent = 9;
    // The open-viewer toggle starts on.
    commandSettings.viewerExportOption = viewerTextures.openViewer;
    viewerTextures.exponent = &commandSettings.textureSizeExponent;
    viewerTextures.backTexture = &commandSettings.backTexture;
    webglFirstThreadInView = firstThreadInView;
    viewerWindowHooks.switchView = switchView;
    viewerWindowHooks.viewMode = currentViewMode;
    viewerWindowHooks.bell = ringBell;
    armExportTimer = addTimeout;
    if (!spinEntries) return;
    setSpinEntryInt(205, &webglSettings.ends);
    setSpinEntryInt(206, &webglSettings.picks);
    setSpinEntryInt(207, &webglSettings.yarnEdges);
    setSpinEntryInt(208, &webglSettings.curvePrecision);
    setSpinEntryInt(209, &webglSettings.diameterScale);
    setSpinEntryInt(231, viewerTextures.exponent);
    setSpinEntryInt(232, &viewerTextures.current);
    setSpinEntryInt(233, &viewerTextures.count);
    setSpinEntryInt(234, &viewerTextures.across);
    setSpinEntryInt(235, &viewerTextures.along);
    setSpinEntryInt(274, &viewerTextures.roughness);
    showTextureSizeLabel(*viewerTextures.exponent);
    setTransparencySensitive();
}

// The 3D export toggles: 278 the viewer-folder mode, 819 transparency,
// 228 open the viewer after the export.
void viewerOptionCB(Widget w, XtPointer client, XtPointer) {
    const int on = w && XmIsToggleButton(w) ? XmToggleButtonGetState(w) : 0;
    switch (clientNumberViewer(client)) {
    case 278: exportTo3dLibrary = on; break;
    case 819: viewerTextures.transparency = on; break;
    case 228: viewerTextures.openViewer = on; break;
    default: break;
    }
}

// The texture format toggles: "0" registers the calling toggle; 1 (PNG) and
// 2 (JPEG) from a toggle choose the format; without a widget (from the
// settings) the toggles show format N without their callbacks.
void view3DMformatCB(Widget w, XtPointer client, XtPointer) {
    const int n = clientNumberViewer(client);
    if (n == 0) {
        if (!w) return;
        for (Widget &t : formatToggles)
            if (!t) {
                t = w;
                break;
            }
        return;
    }
    if (n != 1 && n != 2) return;
    if (!w || w == slot(0)) {
        for (Widget t : formatToggles)
            if (t) XmToggleButtonSetState(t, False, False);
        if (formatToggles[n - 1]) XmToggleButtonSetState(formatToggles[n - 1], True, False);
        viewerTextures.format = n - 1;
        setTransparencySensitive();
        return;
    }
    if (XmIsToggleButton(w) && !XmToggleButtonGetState(w)) return;
    viewerTextures.format = n - 1;
    setTransparencySensitive();
}

// The model and category of the viewer have no control that changes them.
void view3DmodelCB(Widget, XtPointer, XtPointer) {}
void view3DcategoryCB(Widget, XtPointer, XtPointer) {}

