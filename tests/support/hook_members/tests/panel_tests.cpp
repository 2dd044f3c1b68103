#include "../panel.h"

void testPanel() { panelUi.neverSet = [] {}; }  // a test's setting does not count
