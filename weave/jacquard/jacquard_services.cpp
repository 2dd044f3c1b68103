#include "jacquard/jacquard_services.h"

JacquardServiceCalls jacquardServiceCalls;

void freeConversionBuffer() { ++jacquardServiceCalls.freeConversionBuffer; }
void findDesignRepeat(int) { ++jacquardServiceCalls.findDesignRepeat; }
void initDefaultJacquardPalette() { ++jacquardServiceCalls.initDefaultJacquardPalette; }
void redrawJacquardImage() { ++jacquardServiceCalls.redrawJacquardImage; }

#include "jacquard/design_image.h"

JacquardConversionCalls jacquardConversionCalls;

void showConversionModeMenu(int type) {
    ++jacquardConversionCalls.showConversionModeMenu;
    jacquardConversionCalls.lastMenuType = type;
}
bool allColorsHaveWeaves(int strict) {
    const int n = designImage.imageType == 0 ? 2 : designImage.designColorCount;
    if (n <= 0) return false;
    for (int c = 0; c < n && c < kAssignmentPage; ++c) {
        if (!jacquardAssignment.weaves[c].matrix.bits) return false;
        if (strict && jacquardAssignment.colorBytes[c] == 0 && conversionSettings.extraWeftWishSystems > 1) return false;
    }
    return true;
}
void refreshExtraWeftLayout() { ++jacquardConversionCalls.refreshExtraWeftLayout; }
void buildWeftPickSequence(int, int) { ++jacquardConversionCalls.buildWeftPickSequence; }
