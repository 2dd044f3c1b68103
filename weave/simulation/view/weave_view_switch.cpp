// The weave views' simulation switch, apart from the view state so that a
// test of the weave pictures can set it alone.
#include "simulation/view/view_state.h"

int weaveViewSimulationOn() { return simulationShown ? 1 : 0; }
