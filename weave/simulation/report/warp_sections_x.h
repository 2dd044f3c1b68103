// The warp sections window on its widgets.
#pragma once

#include <X11/Intrinsic.h>

void warpSectionsCB(Widget w, XtPointer client, XtPointer call);
// Analyses the sections, shows the rows in use and draws their pictures.
void updateWarpSectionRows();
// The warping page in the window's HTML view (slot 418).
void showWarpSectionsPage();
// A fabric's warp sections shown: the include-selvedges toggle, the chosen
// warper (when the fabric has sections) and the window's rows and page.
void showFabricWarpSections();
