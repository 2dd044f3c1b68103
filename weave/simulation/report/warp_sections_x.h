// The warp sections window on its widgets.
#pragma once

#include <X11/Intrinsic.h>

void warpSectionsCB(Widget w, XtPointer client, XtPointer call);
// Analyses the sections, shows the rows in use and draws their pictures.
void updateWarpSectionRows();
// The warping page in the window's HTML view (slot 418).
void showWarpSectionsPage();
