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
    // Read by the simulation geometry (thread positions, cut floats).
    int coupePullSim = 0;             // "COUPE_PULL_SIM=" stub cells at each end of a cut float
    double reedNumber = 16.0;         // "REED_NO=" dents per unit length
    double reedWidth = 160.0;         // "REED_WIDTH="
    int densityTech = 0;              // "DENSITY_TECH=" densities from the denting
    int selvedgeDents = 0;            // "SELVEDGE_DENTS="
    double widthInReed = 170.0;
    // Percentages: weaving shrinkage, finishing shrinkage, finishing weight change.
    float weavingShrinkage = 0, finishingShrinkage = 0, finishingWeightChange = 0;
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

// Rebuilds the main window title for a mode (0 fabric, 1 weave ...).
void updateWindowTitle(const char *path, int mode);
extern int windowTitleUpdates;
