// The fabric model as quillo's start-up leaves it before the first render,
// and the model side of the redisplay after a load. No X here: quillo runs
// these from its view (fabric_view_x.cpp), the drivers that render without X
// (qsim) run the same, so that both render the same pixels.
#pragma once

#include "weave_editor/xt_types.h"

// The start before the start-up file is loaded: the thread colour tables
// (when not made yet), the irregularity table (when not made yet, or anew
// from the render test seed when that is on, so that every process rendering
// under the seed has the same table), the yarns' shade maps, the view's settings from the setup
// file and the fabric's start values with the yarns'. quillo runs it at the
// first expose of the view. False when the colour tables cannot be made.
bool startFabricModel();

// What the window side adds to the refresh (each may be null): the widget
// the colour patterns are applied from, the reading of the fabric's data
// fields before the patterns are decoded, and the centring of the windows
// after the colours are shaded.
struct FabricModelRefresh {
    Widget patternWidget = nullptr;
    void (*readDataFields)() = nullptr;
    void (*centreWindows)() = nullptr;
};
// The model side of the redisplay: the colourway's colours, the float
// tables, the colour patterns decoded into the thread sequences, the shaded
// colours and the level patterns.
void refreshFabricModel(const FabricModelRefresh &window = {});
