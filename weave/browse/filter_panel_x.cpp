/*
 * Splices a form child into or out of a vertical chain of attachments: siblings hanging from the
 * widget above it are hung from the panel before it is managed, and back again after it is
 * unmanaged.
 */
#include "browse/filter_panel_x.h"

#include <Xm/Form.h>
#include <Xm/Xm.h>

#include "motifc/xhelpers.h"

void showFilterPanel(Widget panel, bool show) {
    if (!panel || !XtParent(panel)) return;
    Widget above = nullptr;
    XtVaGetValues(panel, XmNtopWidget, &above, nullptr);
    if (!above) return;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(XtParent(panel), XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    const Widget from = show ? above : panel, to = show ? panel : above;
    if (!show) manageWidget(panel, 0);
    for (Cardinal i = 0; i < count; ++i) {
        // On show the panel itself hangs from `above` and would otherwise be attached to itself.
        if (kids[i] == panel) continue;
        Widget top = nullptr;
        unsigned char attachment = 0;
        XtVaGetValues(kids[i], XmNtopWidget, &top, XmNtopAttachment, &attachment, nullptr);
        if (top == from && attachment == XmATTACH_WIDGET) XtVaSetValues(kids[i], XmNtopWidget, to, nullptr);
    }
    if (show) manageWidget(panel, 1);
}
