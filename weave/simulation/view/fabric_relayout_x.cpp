// The layout without rebuilding the yarns' thread tables, as the shell's
// commands call it (a file of its own, so that a test may keep a double).
#include "simulation/view/fabric_view_x.h"

void relayoutFabricWindow() { relayoutFabricWindow(0); }
