// The widgets the setup writer reads before a save.
#pragma once
#include <X11/Intrinsic.h>

// The widget of each remembered window size (DEF_SIZE_ index 0..19), noted by
// setDefaultWindowSizeCB when the window is created.
extern Widget windowSizeWidgets[20];
// Stores the current size of every noted window in its DEF_SIZE_ setting.
void collectWindowSizes();
