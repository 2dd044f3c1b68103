// The records of the jacquard conversion that the fabric readers fill: the
// design image, the colour-to-weave assignment and the conversion settings.
#pragma once

#include "fabric_common/color_entry.h"
#include "jacquard/loom_weaves.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kDesignImageMaxSide = 65520;
constexpr int kJacquardWeaveMax = 65533;
constexpr int kFloatLimitCount = 36;
constexpr int kDefaultImageDpi = 100000;  // dots per inch x 1000
constexpr int kMaxDesignColors = 1536;    // colour positions of a design

// The indexed-colour (or bilevel, or RGB) image a jacquard weave is converted
// from, with the conversion's size values.
struct DesignImage {
    std::vector<uint8_t> pixels;  // rows of bytesPerRow bytes, row 0 first
    int bytesPerRow = 0;
    int width = 0;
    int height = 0;
    int imageType = 0;            // "IMAGE_TYPE=": 0 bilevel, 1 indexed, 2 RGB (7: the loader's own type)
    int bitsPerPixel = 8;         // "IMAGE_BPP=" of the stored data, 1..8
    int dpiX = kDefaultImageDpi;  // "IMAGE_X_DPI=" dots per inch x 1000
    int dpiY = kDefaultImageDpi;  // "IMAGE_Y_DPI="
    int mulX = 1, mulY = 1;       // repeat multipliers across and along
    int jacquardWeaveWidth = 1;   // "JAC_WEAVE_X=" 1..65533
    int jacquardWeaveHeight = 1;  // "JAC_WEAVE_Y="
    int divisionX = 0;            // "JAC_DIV_X=" 0..19
    int divisionY = 0;            // "JAC_DIV_Y="
    std::string fileName;         // "IMAGE_FNAME=" resolved
    int cutFloatImageBorder = 0;  // "CUT_FLOAT_IMAGE_BORDER=" 0..1
    int floatType[2] = {0, 0};    // "FLOAT_TYPE=" 0..2 each
    int floatLimits[kFloatLimitCount] = {};  // "FLOAT_LIMITS="
    std::vector<int> rowRepeats;  // "LINES_REPEAT=": 0 the next stored row, k a copy of row k
    int useCounts[256] = {};      // pixels of each colour
    int designColorCount = 0;     // number of design colours
    // The two colour-order tables: the palette index of the colour shown at
    // each position of the assignment (an RGB design has 1536 positions).
    uint16_t colorOrder[2][kMaxDesignColors] = {};
    // Set once colorOrder holds an order: the design's colours were counted
    // or an order was read or made. Until then a position is its own palette
    // index.
    int colorOrderSet = 0;
    int currentColor = 0;         // current design colour
    int loaded = 0;               // the image was read whole
    // Colours (made by ensureImagePalette, filled by setImageColorMap).
    int colorCount = 0;
    ColorEntry *colorTable = nullptr;  // 256 entries
    uint8_t *rgbMap = nullptr;         // 768 bytes
    uint8_t *labMap = nullptr;         // 768 bytes
    uint8_t transparentIndex = 0;
    // Until an order is made every position shows its own palette index.
    DesignImage() {
        for (int i = 0; i < kMaxDesignColors; ++i) colorOrder[0][i] = colorOrder[1][i] = uint16_t(i);
    }
};
extern DesignImage designImage;
// The palette index shown at a colour position of the design image.
inline int paletteAtPosition(int position) {
    if (!designImage.colorOrderSet || position < 0 || position >= kMaxDesignColors) return position;
    return designImage.colorOrder[0][position];
}
// A second image of the same layout.
extern DesignImage secondDesignImage;

// The colour-to-weave assignment of the current fabric. The weave of the
// colour at position p on weft system (page) w is slot w x 256 + p; page 16
// holds the composed weaves of the multi-weft types, page 17 the weaves of
// the fabric file that matched no colour. A slot whose matrix has no bits has
// no weave. The conversion type is conversionSettings.conversionType; the
// colour count, the current colour and the colour order (palette index shown
// at each position) are those of the design image (designColorCount,
// currentColor, colorOrder[0]).
constexpr int kAssignmentSlots = 4608;
constexpr int kAssignmentPage = 256;
constexpr int kComposedPage = 16;
struct JacquardAssignment {
    WeaveEntry weaveEntries[kAssignmentSlots];
    WeaveEntry weaveEntriesBackup[kAssignmentSlots];  // one-step undo of the panel
    // Weft wish of each slot: 'A'..'Z' as 25..50, 'a'..'z' as 125..150, 0 none.
    uint8_t slotWeftLetter[kAssignmentSlots] = {};
    uint8_t slotWeftLetterBackup[kAssignmentSlots] = {};
    // Position in the assignment of each palette index (pixel value). The
    // readers keep the weaves by palette index, so it starts as the identity.
    uint16_t colorSlot[kMaxDesignColors];
    // Per colour position: 1 = left out of the float checks.
    uint8_t lockedColors[kAssignmentPage] = {};
    // While set, the completeness check and the conversion show no message
    // and ring no bell.
    uint8_t silentConversion = 0;
    JacquardAssignment() {
        for (int i = 0; i < kMaxDesignColors; ++i) colorSlot[i] = uint16_t(i);
    }
};
extern JacquardAssignment jacquardAssignment;
// The colour at the position of a pixel value is left out of the float checks.
inline bool pixelColorLocked(int pixel) {
    if (pixel < 0 || pixel >= kMaxDesignColors) return false;
    const int position = jacquardAssignment.colorSlot[pixel];
    return position < kAssignmentPage && jacquardAssignment.lockedColors[position] != 0;
}
// The stored form of a weft-wish letter and back ('\0' for none).
inline uint8_t encodeWeftLetter(char c) {
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 40);
    if (c >= 'a' && c <= 'z') return uint8_t(c + 28);
    return 0;
}
inline char decodeWeftLetter(uint8_t v) {
    if (v >= 25 && v <= 50) return char(v + 40);
    if (v >= 125 && v <= 150) return char(v - 28);
    return 0;
}

// The conversion parameters, one value per keyword of the conversion-settings
// section (keyword in the comment).
struct ConversionSettings {
    int conversionType = 3;       // "CONVERSION_TYPE=" 3..9 (5 is kept as 4)
    int instantConvert = 0;       // "JAC_INSTANT_CONVERT="
    int fixFloats = 0;            // "JAC_FIX_FLOATS="
    int keepWeaveSize = 0;        // "JAC_KEEP_WEAVE_SIZE="
    int densityFromImage = 0;     // "DENSITY_FROM_IMAGE="
    int resizeOnlyOnGround = 0;   // "RESIZE_ONLY_ON_GROUND="
    int fixSatin = 0;             // "JAC_FIX_SATIN="
    int weaveSizeMenu = 2;        // "MJ_WEAVE_SIZE=" 0..3
    int jacquardSystem[2] = {1, 1};  // "JAC_SYSTEM="
    std::string pointTie;         // "JAC_POINT_TIE=": the point tie's end list (the text of its field)
    int pointTieOn = 0;           // the point tie runs after a plain conversion ("JAC_POINT_TIE=" present)
    int selvedgeWidth = 0;       // "JAC_SELVEDGE=": selvedge width in ends each side, 0 none
    int rightSelvedgeOffset = 0;  // "JAC_SELVEDGE_RIGHT_OFFSET="
    int extraWeftWishSystems = 1; // "EXTRA_WW_SYSTEM=" 1..16
    int alwaysWeftWish = 1;       // "ALWAYS_WW=" 0..16
    int minimumWeftWish = 1;      // "MINIMUM_WW=" 1..16
    int regulatorWeftWish = 1;    // "REGULATOR_WW="
    std::string groundWeftWish;   // "GROUND_WW="
    std::string groundPatternWeftWish;  // "GROUND_PATTERN_WW="
    int skipWeftWish = 1;         // "SKIP_WW=" / "SKIP_BACK_WW="
    int skipWeftWish2 = 1;        // "SKIP_WW=" second value
    int skipGroundWeftWish = 0;   // "SKIP_GROUND_WW="
    int clearLength = 0;          // "CLEAR_LENGTH_WW="
    int clearBack = 0;            // "CLEAR_BACK_WW="
    int attachWeftWish = 999;     // "ATTACH_WW=" 3..65533
    int protectWeftWish = 0;      // "PROTECT_WW=" (types other than 8)
    int protectWeftWish8 = 0;     // "PROTECT_WW=" with type 8
    int skipGroundAlways = 0;     // "SKIP_GROUND_ALWAYS="
    int falseFringe = 0;          // "JAC_FALSE_FRINGE="
    int coupeLength = 0;          // "COUPE_LENGTH=" 10..9999
    int coupeKeepGround = 0;      // "JAC_COUPE_KEEP_GROUND="
    int coupeOnFace = 0;          // "JAC_COUPE_ON_FACE="
    int coupeProtectAlways = 0;   // "JAC_COUPE_PROTECT_ALWAYS="
    int doubleCoupe = 0;          // "JAC_DOUBLE_COUPE="
    int doubleCoupeExchange = 0;  // "JAC_DOUBLE_COUPE_EXCHANGE=" 0..9
    int shadeFlip = 0;            // "JAC_SHADE_FLIP="
    int doubleShade = 0;          // "SHADE_DOUBLE="
    int doubleOffset = 0;         // "JAC_DOUBLE_OFF_X=" 0..99
    int shadeCurve[8] = {};       // "JAC_SHADE_CURVE=": four points x, y
    int shadeNoise = 0;           // "JAC_SHADE_NOISE=" 0..99
    int shadeDither = 0;          // "JAC_SHADE_DITHER=" first value
    int shadeDither2 = 16;        // its second value
    int shadeReinforce = 0;       // "JAC_SHADE_REINFORCE="
    int flatToFlat = 1;           // "JAC_FLAT_TO_FLAT="
    int warpWeftColorRatio = 50;  // "JAC_WARP_WEFT_COLOR_RATIO=" 1..99
    int shadeShift[2] = {0, 0};   // "JAC_SHADE_SHIFT="
    int blanketWeaves[2] = {8, 8};  // "JAC_WB_NUM_WEAVES=" (second 1..100): cells across, down
    int blanketTitleHeight = 0;   // "JAC_WB_TITLE_HEIGHT=" 0..100
    std::string blanketTitle;     // "JAC_WB_TITLE="
    int textGiven = 0;            // set by "JAC_POINT_TIE=" and "JAC_WB_TITLE="
    int blanketTitleFlag = 1;     // "JAC_WB_TITLE=" present (the band is on at start)
    int filCoupeMode = 0;         // the type is 8
    std::vector<uint8_t> savedOrder;  // "JAC_WEAVE_ORDER=": R G B per colour
};
extern ConversionSettings conversionSettings;
