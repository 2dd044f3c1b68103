// What fabric files hand the extra-weft layout as text: the layout and the
// ground pattern, the weft-system count and the ground picks, through the
// parser, the pick sequence, the split by weft and the composition of small
// weaves. Input: systems byte, two ground-pick bytes, a weave-size byte, then
// the layout text and the ground pattern separated by a newline.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "jacquard/design_image.h"
#include "jacquard/weft_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        return true;
    }();
    (void)once;
    if (size < 4) return 0;
    const int systems = 1 + data[0] % 16;
    const int groundPicks = 1 + ((data[1] << 8) | data[2]);
    const int weaveSize = 1 + data[3] % 7;
    const std::string rest(reinterpret_cast<const char *>(data + 4), size - 4);
    const size_t nl = rest.find('\n');
    conversionSettings.conversionType = data[0] & 0x80 ? 7 : 8;
    conversionSettings.extraWeftWishSystems = systems;
    conversionSettings.groundWeftWish = rest.substr(0, nl);
    conversionSettings.groundPatternWeftWish = nl == std::string::npos ? "" : rest.substr(nl + 1);
    DesignImage &im = designImage;
    if (im.pixels.empty()) {
        im.pixels.assign(12, 0);
        im.width = 4;
        im.height = 3;
        im.bytesPerRow = 4;
        im.imageType = 1;
        im.designColorCount = 1;
    }
    im.divisionY = 1 + data[3] % 20;
    parseExtraWeftLayout();
    buildWeftPickSequence(groundPicks, 1);
    // Small weaves for colour 0 on every page, then the split and the
    // composition.
    WeaveEntry weave;
    allocMatrix(&weave.matrix, weaveSize, weaveSize + systems);
    for (int y = 0; y < weave.matrix.height; ++y)
        for (int x = 0; x < weaveSize; ++x) setMatrixBit(&weave.matrix, x, y, (x + y + data[3]) & 1);
    designImage.currentColor = 0;
    if (!splitWeaveByWeft(&weave, "f"))
        for (int p = 0; p < systems; ++p) {
            WeaveEntry &e = jacquardAssignment.weaveEntries[p * kAssignmentPage];
            freeWeaveEntry(&e);
            allocMatrix(&e.matrix, weaveSize + p, 1 + p % 3);
        }
    drawExtraWeftLayoutRow(0, 0, 1, 0, 0, data[1] & 1);
    for (int p = 0; p < 17; ++p) freeWeaveEntry(&jacquardAssignment.weaveEntries[p * kAssignmentPage]);
    return 0;
}
