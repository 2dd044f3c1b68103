// Moving a file by dragging in the weave and the fabric browsers: button 1
// pressed on a weave or a fabric while folder cells are shown follows the
// pointer (one cursor over folder cells, another over the others) and, when
// released over a folder cell, moves the file into that folder.
#include <X11/Intrinsic.h>
#include <X11/cursorfont.h>
#include <Xm/Xm.h>

#include <string>

#include "browse/browse_dialogs_x.h"
#include "browse/fabric_browse_files.h"
#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_files.h"
#include "browse/weave_browse_links.h"
#include "jacquard/loom_weaves.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"

Widget getFabricBrowserShell();
void relayoutFabricIconView();
void redrawFabricIconView();
void updateFabricBrowserTitle();

namespace {

struct Drag {
    Widget view = nullptr;
    bool fabric = false;
    int item = -1;
    int overFolder = -1;  // the cursor's last state: 1 over a folder cell
    std::string name;     // the item's name at the press
};
Drag gDrag;
Cursor gFolderCursor = 0, gItemCursor = 0;

// The cell under a point of the view, -1 outside the visible cells.
int cellAt(const Drag &d, int x, int y) {
    Dimension w = 0, h = 0;
    XtVaGetValues(d.view, XmNwidth, &w, XmNheight, &h, nullptr);
    if (x < 0 || y < 0 || x >= int(w) || y >= int(h)) return -1;
    return d.fabric ? fabricPositionAt(x, y) : weaveBrowseCellAt(x, y);
}

int folderCount(const Drag &d) { return d.fabric ? fabricFolderCount : weaveBrowse.folderCount; }

void setCursor(const Drag &d, bool folder) {
    Display *dpy = XtDisplay(d.view);
    if (!gFolderCursor) gFolderCursor = XCreateFontCursor(dpy, XC_hand2);
    if (!gItemCursor) gItemCursor = XCreateFontCursor(dpy, XC_fleur);
    const Cursor c = folder ? gFolderCursor : gItemCursor;
    XDefineCursor(dpy, XtWindow(d.view), c);
    // The press's own grab shows its cursor and reports the motion.
    XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask, c,
                             CurrentTime);
}

const char *itemName(bool fabric, int item) {
    if (fabric) return item >= 0 && item < fabricItemCount && fabricItems[item].name ? fabricItems[item].name : nullptr;
    return item >= 0 && item < weaveBrowse.itemCount && weaveBrowse.items[item].name ? weaveBrowse.items[item].name
                                                                                    : nullptr;
}

void finishMove(const Drag &d, int folderCell) {
    // The list may have changed under the held button: the item must still
    // be the one pressed on.
    const char *name = itemName(d.fabric, d.item);
    if (!name || d.name != name) return;
    const int r = d.fabric ? moveFabricToFolder(d.item, folderCell) : moveWeaveToFolder(d.item, folderCell);
    if (r != 0) {
        browsedlg::error(browsedlg::msg(r));
        return;
    }
    if (d.fabric) {
        updateFabricBrowserTitle();
        relayoutFabricIconView();
        redrawFabricIconView();
    } else if (Widget g = slot(kSlotWeaveBrowseGrid)) {
        setDialogTitle(g, weaveBrowseTitle().c_str());
    }
}

void dragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    Drag &d = gDrag;
    if (!d.view || w != d.view) return;
    if (event->type == MotionNotify) {
        const int cell = cellAt(d, event->xmotion.x, event->xmotion.y);
        const int folder = cell >= 0 && cell < folderCount(d) ? 1 : 0;
        // The pointer moved with the button held: the drag is on.
        if (d.fabric) fabricBrowse.dragItem = d.item;
        else weaveBrowse.dragItem = d.item;
        if (folder != d.overFolder) {
            d.overFolder = folder;
            setCursor(d, folder != 0);
        }
        return;
    }
    if (event->type != ButtonRelease || event->xbutton.button != Button1) return;
    const Drag done = d;
    if (d.fabric) fabricBrowse.dragItem = -1;
    else weaveBrowse.dragItem = -1;
    XtRemoveEventHandler(d.view, PointerMotionMask | ButtonReleaseMask, False, dragHandler, nullptr);
    XUndefineCursor(XtDisplay(d.view), XtWindow(d.view));
    d = Drag{};
    const int cell = cellAt(done, event->xbutton.x, event->xbutton.y);
    if (cell < 0 || cell >= folderCount(done)) return;
    finishMove(done, cell);
}

void start(Widget view, bool fabric, int item) {
    if (!view || !XtIsRealized(view) || item < 0) return;
    if (gDrag.view) XtRemoveEventHandler(gDrag.view, PointerMotionMask | ButtonReleaseMask, False, dragHandler, nullptr);
    const char *name = itemName(fabric, item);
    if (!name) return;
    fabricBrowse.dragItem = -1;
    weaveBrowse.dragItem = -1;
    gDrag = Drag{view, fabric, item, -1, name};
    XtAddEventHandler(view, PointerMotionMask | ButtonReleaseMask, False, dragHandler, nullptr);
}

}  // namespace

void weaveBrowseStartDrag(int item) {
    if (weaveBrowse.folderCount <= 0) return;
    start(slot(kSlotWeaveBrowseGrid), false, item);
}

void startFabricDrag(int item) {
    if (fabricFolderCount <= 0) return;
    start(getFabricBrowserShell(), true, item);
}
