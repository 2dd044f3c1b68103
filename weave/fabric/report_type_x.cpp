// The three toggles of the report's simulation image kind
// ("INCLUDE_SIMULATION_HTML=" 1 the simulation, 2 one repeat, 3 both).
#include <cstdlib>

#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "motifc/xhelpers.h"
#include "shell/setupkeys.h"

namespace {
// The toggles in the order the widget tree makes them.
Widget simulationTypeToggles[3] = {};
}  // namespace

// "0": a toggle registers itself (into the first free of three places, the
// third taking every further one). "1".."3": the setting; from one of the
// toggles nothing else changes, from code (a null or other widget) the
// toggles show it, only toggle N on.
void simulationHTMLtypeCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : -1;
    if (n == 0) {
        // Only toggles register (the report controls pass the setting's
        // digit, 0 when it is off, with the main window).
        if (!w || !XmIsToggleButton(w)) return;
        Widget *place = !simulationTypeToggles[0]   ? &simulationTypeToggles[0]
                        : !simulationTypeToggles[1] ? &simulationTypeToggles[1]
                                                    : &simulationTypeToggles[2];
        *place = w;
        return;
    }
    if (n < 1 || n > 3) return;
    setSetupInt(SK_INCLUDE_SIMULATION_HTML, n);
    for (Widget t : simulationTypeToggles)
        if (w && t == w) return;
    for (Widget t : simulationTypeToggles)
        if (t) setToggleState(t, 0);
    if (simulationTypeToggles[n - 1]) setToggleState(simulationTypeToggles[n - 1], 1);
}
