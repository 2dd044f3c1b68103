// The view kinds of the fabric view: the kind switch with the renderer's
// colour switches and shade tables, the kind labels, the zoom field's
// status text, the density fields, the raised preview and the yarn preview.
#include "simulation/view/fabric_view_x.h"

#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/setupfile.h"
#include "shell/spinentries.h"
#include "shell/texthelpers.h"
#include "shell/unitfields.h"
#include "shell/units.h"

#include <Xm/DrawingA.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

// Of the shell's services (their header also names the shell's zoom query).
int variantCount(int which);

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int weaveSizeValue[2] = {8, 8};

namespace {


struct KindLabel {
    Widget w;
    int kind;
};
std::vector<KindLabel> gKindLabels;

std::string fieldText(Widget w) {
    if (!w || !XmIsTextField(w)) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

Widget kindRadio() { return slot(kSlotViewKindMember) ? XtParent(slot(kSlotViewKindMember)) : nullptr; }

Widget childAt(Widget parent, int n) {
    if (!parent) return nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(parent, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    return n >= 0 && Cardinal(n) < count ? children[n] : nullptr;
}

void readZoomField() {
    Widget f = slot(kSlotRealViewZoom);
    if (!f) return;
    const std::string t = fieldText(f);
    if (t.empty()) return;
    const int v = atoi(t.c_str());
    if (v >= 10 && v <= 20000) viewZoomThousandths = v;
}

void setSensitive(int s, bool on) {
    if (Widget w = slot(s)) XtSetSensitive(w, on);
}

// The densities window's fields are unit fields 2..5: the warp and weft
// densities (slots 229, 230) and the width of all ends and the length of the
// repeat's picks (slots 234, 235), from which the side's density follows.
// They read and show a copy of the fabric's two densities, taken before and
// given back after every read; the status refresh of every view switch shows
// the fabric's values in them.
constexpr int kDensityFieldSlots[4] = {229, 230, 234, 235};
double densityFieldValues[2];

bool isDensityField(Widget w) {
    for (int s : kDensityFieldSlots)
        if (w && w == slot(s)) return true;
    return false;
}

void bindDensityFields() {
    for (int i = 0; i < 4; ++i)
        if (Widget w = slot(kDensityFieldSlots[i])) registerUnitFieldWidget(2 + i, w);
    bindUnitFieldValue(2, &densityFieldValues[0]);
    bindUnitFieldValue(3, &densityFieldValues[1]);
    densityFieldValues[0] = fabricProperties.warpDensity;
    densityFieldValues[1] = fabricProperties.weftDensity;
    unitFieldThreadCounts[0] = totalWarpEnds;
    unitFieldThreadCounts[1] = weftRepeat;
}

void showDensityFields() {
    bindDensityFields();
    for (int f = 2; f <= 5; ++f) showUnitField(f);
}

void takeDensityFields() {
    fabricProperties.warpDensity = float(densityFieldValues[0]);
    fabricProperties.weftDensity = float(densityFieldValues[1]);
    showDensityFields();
}

}  // namespace

void buildShadeTables() {
    const int G = fabricProperties.wrinkleIntensity;
    const int c1 = wrinkleMapMean, c2 = noiseTextureMean;
    for (int i = 0; i < 256; ++i) {
        int v = G * (i - c1) / 50;
        if (fabricProperties.wrinkleInvert) v = -v;
        shadeOffsetTable[i] = int16_t(v);
    }
    for (int j = 0; j <= 100; ++j)
        for (int i = 0; i < 256; ++i) shadeScaleTable[j][i] = int16_t(j * (i - c2) / 50);
    textureFactor = 1.0;
}

void applySideDensityField(int side) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    readUnitField(2 + (side & 1));
    showUnitField(4 + (side & 1));
}

void readDensityFields() {
    if (!topLevel) return;
    bindDensityFields();
    applySideDensityField(0);
    applySideDensityField(1);
    takeDensityFields();
}

void showDensityValues() {
    if (topLevel) showDensityFields();
}

void realViewCB(Widget w, XtPointer client, XtPointer call) {
    const int k = client ? atoi(static_cast<const char *>(client)) : 0;
    // 1. The density fields.
    if (isDensityField(w)) {
        bindDensityFields();
        if (w == slot(234) || w == slot(235)) {
            // A width or length over no threads gives no density: the bell,
            // and the field shows the density's own value again.
            const int side = w == slot(234) ? 0 : 1;
            if (unitFieldThreadCounts[side] > 0) readUnitField(4 + side);
            else XBell(XtDisplay(w), 0);
        }
        if (w == slot(229) || w == slot(230)) applySideDensityField(w == slot(229) ? 0 : 1);
        takeDensityFields();
    }
    if (k == 6) return;                                    // 2
    if (k > 10) SimulationQuality = uint8_t(k - 11);       // 3
    reapplyActivePatterns();                               // 4
    if (weaveShowsLevelKinds() && windowMapped[kWeaveEditorMappedFlag]) redrawWeaveEditor();
    if (k == 8) {                                          // 5
        if (simulationShown) return;
        if (simulationQualitySwitch(0)) buildFloatTablesForked();
        setViewZoom(1);
        realViewCB(slot(0), const_cast<char *>("13"), nullptr);
        return;
    }
    updateViewStatusText();                                // 6
    // Only the kind toggles pass a toggle's record; the zoom and density
    // fields call this with a text field's, which has no "set".
    auto *cb = w && XmIsToggleButton(w) ? static_cast<XmToggleButtonCallbackStruct *>(call) : nullptr;
    if (cb) {
        if (!cb->set && keyboardRadioChange) return;
        // Mend: a toggle switched off is ignored by mouse too. The radio box
        // also calls this for the old kind's toggle when it switches it off;
        // handling that call would show again the kind the user just left.
        if (!cb->set) return;
        if (!cb->event && !keyboardRadioChange) return;
    }
    keyboardRadioChange = 0;
    const bool weave = k == 1 || k == 4 || k == 9;
    if (weave || k >= 11) {                                // 7
        const int toggle = k == 4 ? 0 : k == 1 ? 1 : k == 9 ? 2 : k - 8;
        if (Widget radio = kindRadio()) {
            for (int i = 0; i < 12; ++i)
                if (Widget t = childAt(radio, i)) XmToggleButtonSetState(t, False, False);
            // With notification: the toggle's own call has no event and is
            // filtered out above.
            if (Widget t = childAt(radio, toggle)) XmToggleButtonSetState(t, True, True);
        }
        lastChosenViewKind = k;
        weavePlanViewFlag = k == 4 ? 1 : 0;
    } else if (k != 3) {
        weavePlanViewFlag = 0;
    }
    applyPatternCB(topLevel, const_cast<char *>("4"), nullptr);  // 8
    readZoomField();
    updateFloatTables();
    const int wasShown = simulationShown;
    if (weave) {                                           // 9
        viewKind = k;
        setSensitive(754, false);
        setSensitive(88, false);
        simulationShown = 0;
        colouredWeaveFlag = k == 9 ? 1 : 0;
        int zoom = 1, t = 1000;
        weaveZoomFromThousandths(viewZoomThousandths, &zoom, &t);
        if (viewZoomThousandths >= 1000) {
            // A magnification goes through setViewZoom (field, title and the
            // stored-pattern browser's preview); the view itself is laid out
            // once, below.
            const int suspended = viewRedrawSuspended;
            viewRedrawSuspended = 1;
            setViewZoom(zoom);
            viewRedrawSuspended = suspended;
        } else {
            viewZoom = zoom;
            viewZoomThousandths = t;
            // The field shows the reduction: the status text reads the
            // thousandths back from it.
            if (Widget f = slot(kSlotRealViewZoom)) {
                char text[16];
                snprintf(text, sizeof text, "%d", viewZoomThousandths);
                setTextFieldText(f, text);
            }
            updateViewStatusText();
        }
    } else if (k >= 11) {
        viewKind = k;
        setSensitive(754, k - 10 > liveRedrawQualityLimit);
        setSensitive(88, k - 10 > liveRedrawQualityLimit);
        prepareShadedColors(1);
        if (simulationQualitySwitch(0) && !wasShown) buildFloatTablesForked();
        colouredWeaveFlag = simulationShown = 1;
    }
    if (simulationShown) {                                 // 10
        colourSwitchesFromLetters(colourSwitchesA, fieldText(slot(364)).c_str(), fieldText(slot(365)).c_str());
        colourSwitchesFromLetters(colourSwitchesB, fieldText(slot(409)).c_str(), fieldText(slot(410)).c_str());
        buildShadeTables();
    }
    setSpinEntrySensitive(22, simulationShown);            // 11
    updateFloatTables();
    if (k == 3 && w && w == slot(kSlotRealViewZoom) && !simulationShown && !viewRedrawSuspended) {
        // A zoom typed for a weave view: its nearest whole magnification or
        // reduction, which the field, the view and the title then all show.
        // Mend: the weave views draw at the whole zoom only; relaid out with
        // the typed thousandths alone, the view kept its old zoom while the
        // field and the title's repeat size showed the typed one.
        int zoom = 1, t = 1000;
        weaveZoomFromThousandths(viewZoomThousandths, &zoom, &t);
        setViewZoom(zoom);
    } else {
        relayoutFabricWindow(1);
    }
    redrawRulers();
    if (simulationShown) updateYarnPreview(1);
    updateWindowTitle(nullptr, 0);
}

void switchViewKind(int kind, int redraw) {
    char text[16];
    snprintf(text, sizeof text, "%d", kind);
    const int saved = viewRedrawSuspended;
    if (!redraw) viewRedrawSuspended = 1;
    realViewCB(slot(0), text, nullptr);
    viewRedrawSuspended = saved;
}

void setViewTextCB(Widget w, XtPointer client, XtPointer) {
    const int k = client ? atoi(static_cast<const char *>(client)) : 0;
    if (k != 100) {
        if (gKindLabels.size() < 21) gKindLabels.push_back({w, k});
        return;
    }
    // The marks follow the setting as it is now (its commands switch its bits).
    highQualitySimulationBits = setupInt(SK_HIGH_QUALITY_SIMULATION);
    for (const KindLabel &l : gKindLabels) setLabelText(l.w, viewKindLabel(l.kind));
}

void updateViewStatusText() {
    readZoomField();
    if (Widget f = slot(kSlotRealViewZoom)) {
        Widget label = XtNameToWidget(XtParent(f), "zoomFieldTitle");
        if (label) setLabelText(label, viewStatusTitle(message(91)).c_str());
    }
    redrawRulers();
    // The main window's title shows the zoom the view has now.
    windowTitleState.zoomThousandths = viewZoomValue;
    updateWindowTitle(nullptr, 0);
    const int toggles[3] = {166, 402, 403};
    for (int i = 0; i < 3; ++i)
        if (Widget t = slot(toggles[i])) setToggleState(t, viewExtentMode == i + 1);
    showDensityFields();
}

void drawRaisedPreviewCB(Widget, XtPointer, XtPointer) {
    Widget p = slot(252);
    if (!p || !XtIsRealized(p)) return;
    XEvent ev;
    while (XCheckTypedWindowEvent(XtDisplay(p), XtWindow(p), Expose, &ev)) {
    }
    Dimension w = 0, h = 0;
    XtVaGetValues(p, XmNwidth, &w, XmNheight, &h, nullptr);
    readViewGeometry();
    renderViewRegion(viewGeometry.h, viewContentHeight - viewGeometry.v - h, 0, 0, w, h, viewContentHeight, p);
}

// ---- the yarn preview ---------------------------------------------------------------

void updateYarnPreview(int fromExpose) {
    if (viewRedrawSuspended) return;
    const int colour = currentColorIndex;
    const bool thread = currentColorKind == kThreadColor && colour >= 0 && colour < 50;
    for (int s : {174, 179, 180, 181, 182, 183, 185, 186, 187, 188, 190, 939}) setSensitive(s, thread);
    for (int e : {1, 22, 31, 35, 57, 64, 67, 104}) setSpinEntrySensitive(e, thread);
    if (thread) {
        const YarnRecord &y = yarnTable[colour];
        const int model = y.model, entries = y.effectEntries;
        setSpinEntrySensitive(17, model != 0 && model != 5);
        setSpinEntrySensitive(70, entries >= 2 && model == 3);
        setSpinEntrySensitive(55, entries >= 3 && model == 2);
        setSpinEntrySensitive(56, entries >= 3 && model == 1);
        setSpinEntrySensitive(31, model != 0);
        setSpinEntrySensitive(132, model == 4 || model == 5);
    } else {
        for (int e : {17, 31, 55, 56, 63, 65, 70, 104}) setSpinEntrySensitive(e, 0);
        setSensitive(172, false);
    }
    Widget area = slot(175);
    if (!area || !XtIsRealized(area)) return;
    if (!thread || !simulationShown || currentColorKind == kBackgroundColor) {
        XClearWindow(XtDisplay(area), XtWindow(area));
        return;
    }
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    YarnPreviewState saved = saveYarnPreviewState(colour < 25 ? 0 : 1);
    prepareYarnPreviewFabric(colour, fromExpose);
    renderViewRegion(0, 0, 0, 0, w, h, h - 1, area);
    keepYarnPreviewTables(colour);
    restoreYarnPreviewState(saved);
}

void previewYarnCB(Widget, XtPointer, XtPointer) { updateYarnPreview(0); }

// ---- the weave-size choices ------------------------------------------------------------

void weaveSizeChoice(int i) {
    weaveSizeValue[0] = weaveSizeValue[1] = i + 3;
    setSpinEntryInt(4, &weaveSizeValue[0]);
    setSpinEntryInt(5, &weaveSizeValue[1]);
    weaveChanged(1);
    if (!keyboardRadioChange)
        for (int s : {85, 370})
            if (Widget m = slot(s); m && XtParent(m)) {
                Widget t = childAt(XtParent(m), i);
                if (t && XmIsToggleButton(t) && !XmToggleButtonGetState(t)) XmToggleButtonSetState(t, True, False);
            }
    setSensitive(755, weaveSizeValue[0] < 22);
    setSensitive(756, weaveSizeValue[0] > 3);
}

// The extent-mode toggles 402 and 403: modes 2 and 3, or 0 when switched off.
void extentModeCB(Widget, XtPointer client, XtPointer call) {
    const int mode = client ? atoi(static_cast<const char *>(client)) : 0;
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    viewExtentMode = cb && !cb->set ? 0 : mode;
    updateViewStatusText();
    relayoutFabricWindow(1);
}
