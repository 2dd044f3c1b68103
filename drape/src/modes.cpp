// mantel's interaction modes: the current mode with its stack, the event
// handlers each mode installs, and the controls each mode makes sensitive.
#include "drape/view.h"

#include <Xm/XmAll.h>

#include "drape/mantel.h"
#include "drape/shade_curve_x.h"
#include "drape/textures_x.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"

namespace {

// setMode, pushMode and popMode keep this in step with the installed handlers and the controls,
// and all of them end in enter. Assigning gMode alone touches neither.
int gMode = NoModel;
DrapeModeStack gStack;
// Table rows handled so far, counted before the widget is looked up: a row whose widget is missing
// still counts, on installing as on removing.
int gInstalled = 0, gRemoved = 0;

// The widgets besides the image area that carry handlers.
constexpr int kWidgetGridTools = 13;
constexpr int kWidgetMeasureWindow = 60;

// One handler on one widget in one mode. Installing and removing read the same row, which matters
// because Xt drops a handler only when procedure and client data match those it was added with.
struct ModeHandler {
    int mode;
    int widget;
    EventMask mask;
    XtEventHandler handler;
};

// A mode may have several rows; one without a row, such as NoModel, gets no handler from here.
// Button1MotionMask reports movement only while the first button is held, whereas DrawPolygon,
// DrawVector and Measure also follow the pointer with no button down. Locked has the same rows as
// EditRegions.
const ModeHandler kHandlers[] = {
    {DrawPolygon, kWidgetImageArea, ButtonPressMask, polygonButtonEH},
    {DrawPolygon, kWidgetImageArea, PointerMotionMask, polygonMotionEH},
    {DrawPolygon, kWidgetImageArea, KeyPressMask | KeyReleaseMask, polygonKeyEH},
    {NewFlood, kWidgetImageArea, ButtonPressMask, floodButtonEH},
    {EditFlood, kWidgetImageArea, ButtonPressMask, floodButtonEH},
    {EditRegions, kWidgetImageArea, Button1MotionMask, editMotionEH},
    {EditRegions, kWidgetImageArea, ButtonPressMask | ButtonReleaseMask, editButtonEH},
    {EditRegions, kWidgetShadeCurve, ButtonPressMask | ButtonReleaseMask, shadeCurveButtonEH},
    {EditRegions, kWidgetShadeCurve, Button1MotionMask, shadeCurveMotionEH},
    {EditRegions, kWidgetMappingList, ButtonPressMask, mappingListPress},
    {Locked, kWidgetImageArea, Button1MotionMask, editMotionEH},
    {Locked, kWidgetImageArea, ButtonPressMask | ButtonReleaseMask, editButtonEH},
    {Locked, kWidgetShadeCurve, ButtonPressMask | ButtonReleaseMask, shadeCurveButtonEH},
    {Locked, kWidgetShadeCurve, Button1MotionMask, shadeCurveMotionEH},
    {Locked, kWidgetMappingList, ButtonPressMask, mappingListPress},
    {DrawVector, kWidgetImageArea, PointerMotionMask, vectorMotionEH},
    {DrawVector, kWidgetImageArea, ButtonPressMask | ButtonReleaseMask, vectorButtonEH},
    {EditGrid, kWidgetImageArea, Button1MotionMask, gridMotionEH},
    {EditGrid, kWidgetImageArea, ButtonPressMask | ButtonReleaseMask, gridButtonEH},
    {Measure, kWidgetImageArea, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, measureEH},
    {Measure, kWidgetMappingList, ButtonPressMask, mappingListPress},
};

void showWindow(int id, bool on)
{
    Widget w = drapeWidget(id);
    if (!w) return;
    if (on) {
        XtManageChild(w);
    } else if (XtIsManaged(w)) {
        XtUnmanageChild(w);
    }
}

// A zero cursor gives the area back its parent's cursor. Before the area is realized there is no X
// window to define a cursor on, so the call then does nothing.
void setAreaCursor(Cursor c)
{
    Widget area = drapeWidget(kWidgetImageArea);
    if (!area || !XtIsRealized(area)) return;
    if (c) XDefineCursor(XtDisplay(area), XtWindow(area), c);
    else XUndefineCursor(XtDisplay(area), XtWindow(area));
}

// Switches the view when drapeModeViewMode wants another one for this mode. The change goes
// through changeViewModeCB, which takes the number as text; the buffer lives only for that call.
void correctViewMode(int mode)
{
    int now = getViewMode();
    int corrected = drapeModeViewMode(mode, now);
    if (corrected == now) return;
    char text[8];
    snprintf(text, sizeof text, "%d", corrected);
    changeViewModeCB(drapeWidget(kWidgetViewMode), text, nullptr);
}

// gMode is set first, so code that runs while the controls are applied already gets the new mode
// from getMode.
void enter(int mode)
{
    gMode = mode;
    applyModeControls(mode);
    installModeHandlers(mode);
}

}  // namespace

int getMode() { return gMode; }

// The old mode is undone while gMode still names it. Setting the current mode again leaves and
// re-enters it, which also refreshes the sensitivities.
void setMode(int mode)
{
    leaveModeControls(gMode);
    removeModeHandlers(gMode);
    enter(mode);
}

// Unlike setMode this skips leaveModeControls, so what the outer mode set up, such as the cross
// cursor of DrawPolygon, stays unless the new mode changes it.
void pushMode(int mode)
{
    gStack.push(gMode);
    removeModeHandlers(gMode);
    enter(mode);
}

// Going through setMode leaves the inner mode and enters the outer one afresh. After
// pushMode(Measure) from EditRegions, this closes the measure window and installs the EditRegions
// handlers again.
void popMode() { setMode(gStack.pop()); }

// Resets the state only: no handler is removed and no control changes.
void initModeStack()
{
    gStack.reset(NoModel);
    gMode = NoModel;
}

const DrapeModeStack &drapeModeStack() { return gStack; }

// A widget that does not exist yet is skipped and gets its handler only when this runs again for
// the mode.
void installModeHandlers(int mode)
{
    for (const ModeHandler &h : kHandlers)
        if (h.mode == mode) {
            gInstalled++;
            if (Widget w = drapeWidget(h.widget)) XtAddEventHandler(w, h.mask, False, h.handler, nullptr);
        }
}

void removeModeHandlers(int mode)
{
    for (const ModeHandler &h : kHandlers)
        if (h.mode == mode) {
            gRemoved++;
            if (Widget w = drapeWidget(h.widget)) XtRemoveEventHandler(w, h.mask, False, h.handler, nullptr);
        }
}

void drapeModeHandlerCounts(int *installed, int *removed)
{
    if (installed) *installed = gInstalled;
    if (removed) *removed = gRemoved;
}

void applyModeControls(int mode)
{
    if (mode == NoRegions) {
        initAgainRegionDataNoGUI();
        resetRegionEditor();
    }
    // Read after the NoRegions reset above, so that the sensitivities follow the region count it
    // leaves.
    int regions = getPLastRegion();
    // The id list ends at a negative number. A negative sensitivity leaves the control as it is, 0
    // greys it and a positive one enables it.
    for (const int *id = kDrapeModeControlIds; *id >= 0; id++) {
        int s = drapeModeSensitivity(*id, mode, regions);
        if (s < 0) continue;
        if (Widget w = drapeWidget(*id)) XtSetSensitive(w, s ? True : False);
    }
    switch (mode) {
    case DrawPolygon:
        correctViewMode(mode);
        if (Widget w = drapeWidget(kWidgetNewRegion)) setButtonIcon(w, "drape_newReg", 0, 0);
        setAreaCursor(drapeDisplay.cross);
        break;
    case NewFlood:
    case EditFlood:
        correctViewMode(mode);
        showWindow(kWidgetFloodWindow, true);
        break;
    case EditRegions: correctViewMode(mode); break;
    case DrawVector: showWindow(kWidgetGridTools, true); break;
    case EditGrid: {
        correctViewMode(mode);
        showWindow(kWidgetGridTools, true);
        int r = getRegionSelected();
        // The selection may lie outside the table or name an empty slot; then there is no grid to
        // redraw.
        DrapeRegion *g = r >= 0 && r < kMaxRegions ? getRegionPointer()[r] : nullptr;
        if (g && g->showGrid) redrawImageView();
        break;
    }
    case Measure:
        correctViewMode(mode);
        showWindow(kWidgetMeasureWindow, true);
        break;
    default: break;
    }
    // The grid tools close on entering the next mode, not in leaveModeControls, so they stay up
    // between DrawVector and EditGrid. Locked does not open them but keeps them if open: EditGrid
    // to Locked leaves the window, Locked to EditRegions hides it.
    if (mode != DrawVector && mode != EditGrid && mode != Locked)
        if (Widget w = drapeWidget(kWidgetGridTools); w && isWidgetViewable(w)) showWindow(kWidgetGridTools, false);
    // The flood window opens with the flood modes and closes by its Finish
    // button; outside the flood modes its buttons do nothing and Finish
    // only closes it (endFloodFillCB).
}

void leaveModeControls(int mode)
{
    switch (mode) {
    case DrawPolygon:
        if (getViewMode() > 1) redrawRegionArea(getRegionSelected(), 1);
        setAreaCursor(0);
        if (Widget w = drapeWidget(kWidgetNewRegion)) setButtonIcon(w, "drape_newRegUnselect", 0, 0);
        break;
    case DrawVector:
        leaveDrawVector();
        setAreaCursor(0);
        break;
    case Measure: showWindow(kWidgetMeasureWindow, false); break;
    default: break;
    }
}
