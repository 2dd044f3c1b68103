// The print dialog's option toggles (changePrintTBCB): each flips its
// setting; the dialog shows what follows from it.
#include <X11/Intrinsic.h>

#include <cstdlib>

#include "fabric/fabric_state.h"
#include "shell/setupkeys.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/print_dialog.h"
#include "simulation/view/view_state.h"

namespace {

void toggles() {
    if (printDialogUi.updateToggles) printDialogUi.updateToggles(false);
}

void orientation() {
    if (printDialogUi.updateOrientation) printDialogUi.updateOrientation();
}

}  // namespace

// The fabric's densities come from its denting (DENSITY_TECH=): what the
// settings' controls that follow it read.
int fabricTechnicalDensity() { return fabricProperties.densityTech; }

void changePrintTBCB(Widget w, XtPointer client, XtPointer) {
    // 7 and 8: the fabric's densities from the denting (DENSITY_TECH=); a
    // toggle flips the key, a call without widget (the fabric's properties
    // were read) only shows it. 15, 27, 30: the page's text strip; 31..33:
    // one fabric, the page of fabric files, the page of colourways.
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    auto flip = [](SetupKey k, int i = 0) { setSetupInt(k, !setupInt(k, i), i); };
    auto bit = [](SetupKey k, int b) { setSetupInt(k, setupInt(k) ^ b); };
    switch (n) {
    case 0: toggles(); break;
    case 1: flip(SK_PRINT_WEAVES); break;
    case 2: flip(SK_PRINT_TITLE); toggles(); break;
    case 3:
        if ((multiFabricMode || multiVariantMode) && multiFabricDialogHook) multiFabricDialogHook(16);
        break;
    case 15: printTextStrip ^= 1; break;
    case 27: printTextStrip ^= 2; break;
    case 30: printTextStrip ^= 4; break;
    case 31: case 32: case 33:
        multiFabricMode = n == 32;
        multiVariantMode = n == 33;
        if (multiFabricDialogHook) multiFabricDialogHook(5);
        break;
    case 7: case 8: {
        FabricProperties &f = fabricProperties;
        if (w) {
            f.densityTech = !f.densityTech;
            setFabricModified(1);
        }
        f.densityTechToggle = f.densityTech;
        if (printDialogUi.densityTechShown) printDialogUi.densityTechShown(w != nullptr, n == 8);
        break;
    }
    case 5: flip(SK_PRINT_DENTING); break;
    case 6: flip(SK_PRINT_SELVEDGE); break;
    case 9: flip(SK_PRINT_CARD); break;
    case 10: flip(SK_PRINT_1_REPEAT); break;
    case 11: flip(SK_COMPRESS_WEAVE_PRINTOUT); break;
    case 12: flip(SK_PRINT_WW_PATTERN); break;
    case 13: bit(SK_PRINT_LABEL_COLOR, 8); toggles(); break;
    case 17: bit(SK_PRINT_LABEL_COLOR, 16); toggles(); break;
    case 22: bit(SK_PRINT_LABEL_COLOR, 2); toggles(); break;
    case 23: bit(SK_PRINT_LABEL_COLOR, 1); toggles(); break;
    case 14: flip(SK_PRINT_WW_ABC); break;
    case 16: flip(SK_LANDSCAPE_PRINT); orientation(); break;
    case 18: flip(SK_VERTICAL_MIRROR_PRINT); orientation(); break;
    case 19: flip(SK_PRINT_DENSITY); break;
    case 20: flip(SK_PRINT_YARNS_WARP_WEFT, 0); toggles(); break;
    case 21: flip(SK_PRINT_YARNS_WARP_WEFT, 1); toggles(); break;
    case 24: bit(SK_PRINT_LABEL_YARN, 4); toggles(); break;
    case 25: bit(SK_PRINT_LABEL_YARN, 2); toggles(); break;
    case 26: bit(SK_PRINT_LABEL_YARN, 1); toggles(); break;
    case 28: flip(SK_PRINT_WEAVE_NUM); break;
    case 29: flip(SK_PRINT_REPEAT_SIZE); break;
    case 34: case 35: case 36: setSetupInt(SK_CUT_PRINT, n - 34); break;
    case 37: flip(SK_PRINT_FACE_BACK); break;
    case 38: case 39: case 40: setSetupInt(SK_PRINT_LOGO, n - 38); break;
    default: break;
    }
}
