// The size of the simulation image as the fabric view lays it out, for the
// suggested texture size. Alone, so that a program may put its own.
#include "shell/services_calls.h"
#include "simulation/view/fabric_view.h"

void simulationImageSize(int *width, int *height) {
    if (width) *width = viewContentWidth;
    if (height) *height = viewContentHeight;
}
