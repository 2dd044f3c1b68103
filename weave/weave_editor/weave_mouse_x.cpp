// The weave editor's mouse in the window: the press handler of the drawing
// area (slot 156) and the drag handler installed for one press.
#include "weave_editor/weave_mouse.h"

#include <Xm/Xm.h>

#include "pending/pending.h"
#include "shell/quillo.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"

namespace {

constexpr int kWeaveAreaSlot = 156;
int pressedButton = 0;

WeavePointerHit hitAt(Widget w, int x, int y) {
    Dimension h = 0;
    XtVaGetValues(w, XmNheight, &h, nullptr);
    return weavePointerAreaAt(x, y, weaveFirstColumn(), weaveFirstRow(), h);
}

void weaveDragHandler(Widget w, XtPointer, XEvent *event, Boolean *);

void installMouseUi() {
    weaveMouseUi.drawCell = paintWeaveCell;
    weaveMouseUi.bell = [] { XBell(XtDisplay(topLevel), 0); };
    weaveMouseUi.redrawEditor = redrawWeaveEditor;
    weaveMouseUi.redisplay = redisplayAfterWeaveChange;
}

void weaveDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MotionNotify) {
        weaveMouseDrag(hitAt(w, event->xmotion.x, event->xmotion.y), event->xmotion.state);
        return;
    }
    if (event->type != ButtonRelease || int(event->xbutton.button) != pressedButton) return;
    XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, weaveDragHandler, nullptr);
    pressedButton = 0;
    weaveMouseRelease(int(event->xbutton.button), hitAt(w, event->xbutton.x, event->xbutton.y),
                      event->xbutton.state);
}

}  // namespace

void weavePressHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!event || event->type != ButtonPress || w != slot(kWeaveAreaSlot)) return;
    if (pressedButton) return;  // one button at a time
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    installMouseUi();
    const int button = int(event->xbutton.button);
    if (button > 3) return;
    if (!weaveMousePress(button, event->xbutton.state, hitAt(w, event->xbutton.x, event->xbutton.y))) return;
    pressedButton = button;
    XtAddEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, weaveDragHandler, nullptr);
}
