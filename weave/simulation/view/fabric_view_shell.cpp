// What the shell's keys and commands read and set of the fabric view: the
// zoom in thousandths, the extent mode and the coloured-weave flag. Apart
// from the view's own files, where viewZoom names the zoom variable.
#include "shell/services_calls.h"

extern int viewZoomThousandths, viewExtentMode, colouredWeaveFlag, simulationShown;
void updateViewStatusText();

int viewZoom() { return viewZoomThousandths; }
int fabricDisplayMode() { return viewExtentMode; }
void setFabricDisplayMode(int mode) {
    viewExtentMode = mode >= 0 && mode <= 3 ? mode : 0;
}
int fabricViewFlags() { return colouredWeaveFlag; }
// Real view: the view shows the simulated cloth.
int realViewActive() { return simulationShown; }
