// The consumption window: the report, yarn-table and price viewers, the
// consumption and price fields, the estimate buttons and "Save report"; and
// the warp data fields of the warp sections window.
#pragma once

#include <X11/Intrinsic.h>

void refreshConsumptionWindow();
void refreshConsumptionWindowFor(Widget trigger);
void installWheelScrolling(Widget scrolled);
// The window's fields show the fabric's values again once they have been
// shown (a fabric was read in after that).
void showConsumptionFieldsAgain();
// Wc callbacks.
void consumptionFieldCB(Widget w, XtPointer client, XtPointer call);
void refreshConsumptionCB(Widget w, XtPointer client, XtPointer call);
void fabricRowFieldCB(Widget w, XtPointer client, XtPointer call);
void guessingFunctionCB(Widget w, XtPointer client, XtPointer call);
void updateYarnCB(Widget w, XtPointer client, XtPointer call);
void saveReportCB(Widget w, XtPointer client, XtPointer call);
void pricePieceToggleCB(Widget w, XtPointer client, XtPointer call);
void warpDataFieldCB(Widget w, XtPointer client, XtPointer call);
