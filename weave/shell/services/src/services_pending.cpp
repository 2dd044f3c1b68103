// Weak stand-ins for the calls of the shell's services into subsystems that
// later issues build (see shell/services_calls.h). Each does the least.
#include "shell/services_calls.h"

// Gives these calls of the shell's services a weak definition, so the program links as it is and a
// normal definition of the same name takes over at link time. The queries answer zero, null or an
// empty list, apart from a few neutral figures, and the actions leave everything as it was. A
// caller therefore takes its "nothing there" path; freePanelImage, for one, is overridden by the
// definition in settings.cpp.
#define WEAK __attribute__((weak))

WEAK int exportOptionShown(int) { return 0; }
WEAK int colourOptionForPrintSlots() { return 0; }
WEAK int yarnListShown() { return 0; }
WEAK int currentYarnFlag() { return 0; }
WEAK void redisplayAll() {}
WEAK void syncRulersWithScroll() {}
WEAK void setViewZoom(int) {}
WEAK int viewZoom() { return 1000; }
WEAK int fabricDisplayMode() { return 0; }
WEAK void setFabricDisplayMode(int) {}
WEAK int fabricViewFlags() { return 0; }
WEAK int conversionOptionForSlot878() { return 0; }
WEAK void freeCurrentLoomWeave(int) {}
WEAK int fabricOptionForEntries202() { return 0; }
WEAK void setWeaveBrowseIconSize(int) {}
WEAK void setWeaveBrowsePath(const char *) {}
WEAK int conversionRegulatorWW() { return 0; }
WEAK int fabricTechnicalDensity() { return 0; }
WEAK float baseWeftDensity() { return 100.0f; }
WEAK int weftDensityFieldMetric() { return 1; }
WEAK void freePanelImage(void *) {}
WEAK const char *currentVariantColourFile() { return nullptr; }
WEAK const char *currentYarnName() { return nullptr; }
WEAK void showImageBrowserModeWidgets(int) {}

// Calls of the command dispatcher.
WEAK int weaveHasLayers() { return 0; }
WEAK int longFloatCheckActive() { return 0; }
WEAK int weaveEndCount() { return 0; }
WEAK int weavePickCount() { return 0; }
WEAK int updateDentingText(int, int) { return 0; }
WEAK void drawWeaveRowNumbers() {}
WEAK void applyCursorColor() {}
WEAK void resetScreenMatchErrors() {}
WEAK void paintWidgetBackground(Widget) {}
WEAK std::vector<SwatchColour> colourTableSwatches() { return {}; }
WEAK const char *colourTableFileName() { return nullptr; }
WEAK const char *printProfileOutputName() { return nullptr; }
WEAK int realViewActive() { return 0; }
// The array is static because the caller receives a pointer into it: it outlives the call, and
// whatever a caller writes there is seen by the next one.
WEAK int *simulationReliefValues() {
    static int values[6] = {1, 1, 0, 0, 1, 1};
    return values;
}
WEAK void updateYarnPreview(int) {}
WEAK void switchViewKind(int, int) {}
WEAK void relayoutFabricWindow() {}
// Either pointer may be null when the caller wants one dimension; 0 by 0 tells it there is no
// picture.
WEAK void simulationImageSize(int *width, int *height) {
    if (width) *width = 0;
    if (height) *height = 0;
}
WEAK void drawImageIconCell(Widget, const void *, int, int) {}
