#include "fabric/fabric_state.h"

FabricProperties fabricProperties;
DesignImage designImage;
DesignImage secondDesignImage;
int windowTitleUpdates = 0;

void updateWindowTitle(const char *, int) { ++windowTitleUpdates; }
