// Showing a browser's filter panel: a form child placed below another; the
// siblings placed below that widget move below the panel while it shows.
#pragma once

#include <X11/Intrinsic.h>

void showFilterPanel(Widget panel, bool show);
