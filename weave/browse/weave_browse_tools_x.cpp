// The weave browser's tools in the running program: the simulated cloth of
// the current weave under all shifts as the pop-up menu's picture (browseWCB
// 17, and 18 with the weave inverted), the slideshow (keys "?" and "=") and
// the batch re-save (Alt+S), the last two on Xt time-outs.
#include <X11/Intrinsic.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "browse/weave_browse.h"
#include "browse/weave_browse_links.h"
#include "browse/weave_browse_tools.h"
#include "colour/patterns.h"
#include "jacquard/loom_weaves.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

void savePreviousCB(Widget w, XtPointer client, XtPointer call);

namespace {

constexpr int kWindowBrowserWeaveBrowseTools = 11;

XtIntervalId gSlideTimerWeaveBrowseTools = 0, gResaveTimer = 0;
int gSlideshow = 0;  // 0 none, 1 in order, 2 random

XtAppContext appWeaveBrowseTools() { return XtWidgetToApplicationContext(topLevel); }

int viewableWeaveBrowseTools() {
    Widget g = slot(kSlotWeaveBrowseGrid);
    return g && XtIsRealized(g) && windowMapped[kWindowBrowserWeaveBrowseTools] && isWidgetViewable(g) ? 1 : 0;
}

// The mark onto a cell (never through the key moves, which stop the tasks).
void select(int cell) {
    WeaveBrowseState &b = weaveBrowse;
    if (cell < 0 || cell >= b.cells) return;
    b.position = cell;
    b.currentItem = weaveBrowseItemAt(cell) >= 0 ? weaveBrowseItemAt(cell) : b.currentItem;
    weaveBrowseLayoutChanged();
}

void informationWeaveBrowseTools(const std::string &text) { showMessageBox(slot(kSlotInformationDialog), text.c_str()); }

// ---- simulated shifts ----

// ---- the slideshow ----

void stopSlideshow() {
    if (gSlideTimerWeaveBrowseTools) XtRemoveTimeOut(gSlideTimerWeaveBrowseTools);
    gSlideTimerWeaveBrowseTools = 0;
    gSlideshow = 0;
}

void slideTimerWeaveBrowseTools(XtPointer, XtIntervalId *) {
    gSlideTimerWeaveBrowseTools = 0;
    if (!gSlideshow || !viewableWeaveBrowseTools()) {
        gSlideshow = 0;
        return;
    }
    const int random = gSlideshow == 2;
    const int next = weaveSlideshowNext(random);
    if (next < 0) {
        gSlideshow = 0;
        return;
    }
    select(next);
    loadChosenWeave();
    gSlideTimerWeaveBrowseTools = XtAppAddTimeOut(appWeaveBrowseTools(), random ? 5000 : 2000, slideTimerWeaveBrowseTools, nullptr);
}

// ---- the batch re-save ----

void resaveTimer(XtPointer, XtIntervalId *) {
    gResaveTimer = 0;
    weaveResaveStep();
}

// The opened weave's warp spacing reset to 2 and the weave saved again
// under its name and type.
void resetAndSave() {
    if (Widget f = slot(kSlotWarpSpacingField)) {
        if (XmIsTextField(f)) XmTextFieldSetString(f, const_cast<char *>("2"));
    }
    updateThreadSpacing(0);
    savePreviousCB(slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel, const_cast<char *>("1"), nullptr);
}

void installResaveHooks() {
    WeaveResaveHooks &h = weaveResaveHooks;
    if (h.schedule) return;
    h.viewable = viewableWeaveBrowseTools;
    h.select = select;
    h.open = loadChosenWeave;
    h.resetAndSave = resetAndSave;
    h.information = informationWeaveBrowseTools;
    h.progress = [](const std::string &text) {
        Widget d = slot(kSlotInformationDialog);
        if (d && XtIsManaged(d)) setXmStringResource(d, XmNmessageString, text.c_str());
        else informationWeaveBrowseTools(text);
    };
    h.schedule = [](int ms) {
        if (gResaveTimer) XtRemoveTimeOut(gResaveTimer);
        gResaveTimer = XtAppAddTimeOut(appWeaveBrowseTools(), static_cast<unsigned long>(ms), resaveTimer, nullptr);
    };
    h.cancel = [] {
        if (gResaveTimer) XtRemoveTimeOut(gResaveTimer);
        gResaveTimer = 0;
    };
    h.stopSlideshow = stopSlideshow;
}

}  // namespace

// browseWCB 17 and 18 (buttons 3 and 2 before the pop-up menu shows): the
// cloth of the current weave under every shift of ends and picks, tile by
// tile, as the pop-up's picture.
void weaveBrowseSimulatedShifts(int inverted) {
    WeaveBrowseState &b = weaveBrowse;
    if (b.itemCount <= 0 || b.currentItem < 0 || b.currentItem >= b.itemCount || !topLevel) return;
    BitMatrix &weave = b.items[b.currentItem].matrix;
    if (!weave.bits || weave.width < 1 || weave.height < 1) return;
    Widget label = slot(kSlotWeaveBrowseMenuContent);
    XImage *img = offscreenImage.image;
    if (!label || !img || !displayGlobals.display) return;
    const int bpp = img->bits_per_pixel / 8;
    if (bpp < 2 || bpp > 4) return;
    const SimulatedShiftGrid g = simulatedShiftGrid(weave.width, weave.height, patternRecords[0].colorsInUse,
                                                    patternRecords[1].colorsInUse);
    if (g.across < 1 || g.down < 1) return;
    Pixmap old = XmUNSPECIFIED_PIXMAP;
    XtVaGetValues(label, XmNlabelPixmap, &old, nullptr);
    const Pixmap pixmap = createPixmapChecked(g.across * g.tileWidth, g.down * g.tileHeight, displayGlobals.depth);
    if (!pixmap) return;
    // The editor's marks are no part of the cloth.
    const int marks = secondMatrixOn;
    secondMatrixOn = 0;
    if (inverted) invertMatrixRect(&weave, 0, 0, weave.width, weave.height, 0);
    const int w = std::min(g.tileWidth, img->width), rows = std::min(g.tileHeight, img->height);
    forEachSimulatedShift(&weave, g, [&](int i, int j) {
        weave.swapWith(weaveState.weave);
        prepareRenderTables();
        renderFabric(reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, bpp, 0, 0, w, rows, rows,
                     displayGlobals.dpiX, displayGlobals.dpiY, 0, 0, 0);
        putSharedImage(pixmap, 0, 0, i * g.tileWidth, j * g.tileHeight, unsigned(w), unsigned(rows));
        weave.swapWith(weaveState.weave);
    });
    prepareRenderTables();
    if (inverted) invertMatrixRect(&weave, 0, 0, weave.width, weave.height, 0);
    secondMatrixOn = marks;
    XtVaSetValues(label, XmNlabelType, XmPIXMAP, XmNlabelPixmap, pixmap, nullptr);
    if (old != XmUNSPECIFIED_PIXMAP && old != 0 && old != pixmap) XFreePixmap(displayGlobals.display, old);
    XSync(displayGlobals.display, False);
}

void weaveBrowseSlideshow(int random) {
    if (gSlideshow || weaveResave.running) return;
    if (!viewableWeaveBrowseTools() || weaveBrowse.itemCount <= 2) return;
    gSlideshow = random ? 2 : 1;
    slideTimerWeaveBrowseTools(nullptr, nullptr);
}

void weaveBrowseBatchResave() {
    installResaveHooks();
    startWeaveResave();
}

void weaveBrowseStopTasks() {
    stopSlideshow();
    stopWeaveResave();
}
