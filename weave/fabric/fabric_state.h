// The fabric's properties and design image as the weave editor reads them,
// and the window title. Stand-in: the readers fill these records later.
#pragma once

#include "colour/color_entry.h"

#include <cstdint>
#include <vector>

struct FabricProperties {
    double warpDensity = 0;  // threads per 10 cm
    double weftDensity = 0;
    int totalWarpThreads = 6000;
    int oneRepeatSim = 0;
    int selvedgeShaftFromGround = 0;  // "SELVEDGE_SHAFT_FROM_GROUND="
    int groundSelvedgeShaftPos = 0;   // "GROUND_SELVEDGE_SHAFT_POS="
    int elongateSelvedge = 0;         // "ELONAGATE_SELVEDGE=" 0..3
    int coupeSim = 0;                 // "COUPE_SIM="
    int coupeTypeSim = 0;             // "COUPE_TYPE_SIM=" bit 1 warp, 2 weft
    int coupeLengthSim = 0;           // "COUPE_LENGTH_SIM="
    // Values that dispatcher commands flip.
    int inStock = 0;                  // "FABRIC_IN_STOCK=" (65)
    int overprintHole = 0;            // "OVERPRINT_HOLE=" (72)
    int wrinkleInvert = 0;            // "WRINKLE_INVERT=" (92)
    int priceTailoring = 0;           // the tailoring flag of the price values (144)
    int optionMaskA = 0;              // 16-bit option mask A (159)
    int optionMaskB = 0;              // 16-bit option mask B (157)
    int cutFloatImageBorder = 0;      // "CUT_FLOAT_IMAGE_BORDER=" (250)
    // Values that a fabric reset gives back their defaults.
    int coupePullSim = 6;             // "COUPE_PULL_SIM="
    int coupeCutoffSim = 3;           // "COUPE_CUTOFF_SIM="
    int coupeAngleSim = 180;          // "COUPE_ANGLE_SIM="
    int coupeProbabilitySim = 10;     // "COUPE_PROBABILITY_SIM="
    float lossWarp = 8.0f;            // "LOSS_WARP=" percent
    float lossWeft = 8.0f;            // "LOSS_WEFT="
    float weavingShrinkage = 0;       // "WEAVING_SHRINKAGE="
    float finishingShrinkage = 0;     // "FINISHING_SHRINKAGE="
    float finishingWeightChange = 0;  // "FINISHING_WEIGHT_CHANGE="
    int doubleWeftInsertion = 0;      // "DOUBLE_WEFT_INSERTION="
    int raisedSize[2] = {1, 1};       // "RAISED_X=" / "RAISED_Y=": size, amount, direction
    int raisedAmount[2] = {0, 0};
    int raisedDirection[2] = {1, 1};
    int jacquardWeaveRepeats = 0;     // "JAC_WEAVE_REPEATS="
    int commercialRepeat[2] = {0, 0}; // "COMMERCIAL_REPEAT_X=" / "_Y="
    int regulatorInGround = 0;        // "REGULATOR_IN_GROUND="
    int jacquardDivision[2] = {1, 1}; // "JAC_DIV_X=" / "JAC_DIV_Y="
    int selvedgeDents = 0;            // "SELVEDGE_DENTS="
    int selvedgeShaftPos = 0;         // "SELVEDGE_SHAFT_POS="
    int numberOfFabrics = 1;          // "NUM_FABRICS="
    int dents = 0;                    // derived: width in the reed x reed number
    double widthInReed = 170.0;       // centimetres
    double reedNumber = 16.0;         // "REED_NO=" dents per centimetre
    double reedWidth = 160.0;         // "REED_WIDTH="
    int densityTech = 0;              // "DENSITY_TECH=" densities from the denting
    int viewZoom = 1000;              // fabric view zoom x 1000
};
extern FabricProperties fabricProperties;

struct DesignImage {
    std::vector<uint8_t> pixels;  // rows of bytesPerRow bytes, row 0 first
    int bytesPerRow = 0;
    int width = 0;
    int height = 0;
    int imageType = 0;  // 1: one byte per pixel
    // Colours (made by ensureImagePalette, filled by setImageColorMap).
    int colorCount = 0;
    ColorEntry *colorTable = nullptr;  // 256 entries
    uint8_t *rgbMap = nullptr;         // 768 bytes
    uint8_t *labMap = nullptr;         // 768 bytes
    uint8_t transparentIndex = 0;
};
extern DesignImage designImage;
// A second image of the same layout.
extern DesignImage secondDesignImage;

// Rebuilds the title of the window of a mode (0 main window, 1 weave editor,
// 2 colour table, 20 jacquard design, 23 loom layout, 54 HTML options; other
// modes have no title): the title builder makes the text, the sink sets it
// on the window's shell. Both stay null where no title is built (tests of
// other modules).
void updateWindowTitle(const char *name, int mode);
extern int windowTitleUpdates;
#include <string>
extern std::string (*windowTitleBuilder)(const char *name, int mode);
extern void (*windowTitleSink)(int mode, const std::string &title);
