// The images the simulation lays over the cloth: the two overprint images,
// the wrinkle map and the metallic noise texture. The fabric reader and the
// image loader fill them; the renderer reads them.
#pragma once

#include "fabric/fabric_state.h"

#include <cstdint>
#include <memory>
#include <vector>

// The icon record of an overlay image and its icon picture (made by the
// image loader on the first load of the image).
struct OverlayIcon;

// One overprint image. image holds the pixels, their layout, the palette
// maps (setImageColorMap) and the transparent index.
struct OverprintImage {
    DesignImage image;
    int kind = 0;  // 1 indexed, 2 RGB, 7 RGBA
    int xResolution = 72000, yResolution = 72000;
    int zoom = 100;       // percent; 0: one image spans the simulated extent
    int intensity = 0;    // percent
    int byGroups = 0;     // rows and columns follow the thread groups (dents)
    // Derived per call: image pixels per thread-table unit (13 fraction bits),
    // the weight intensity x 255 / 100 and its complement.
    int64_t xStep = 0, yStep = 0;
    int weight = 0, complement = 0;
    std::shared_ptr<OverlayIcon> icon;  // null until an image was loaded
    bool hasPixels() const { return !image.pixels.empty() && image.width > 0 && image.height > 0; }
};
// [0] the warp image ("OVERPRINT_FILE="), [1] the weft image ("OVERPRINT_FILE_WEFT=").
extern OverprintImage overprintImages[2];
// Mirrors both overprint images with the fabric: side 0 left to right, side 1
// top to bottom. Images without pixels, or of a kind without a known pixel
// size, stay as they are.
void flipOverprintImages(int side);

// A grey map, one byte per pixel.
struct GreyImage {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, bytesPerRow = 0;
    int xResolution = 72000, yResolution = 72000;
    std::shared_ptr<OverlayIcon> icon;  // the wrinkle map's; null until loaded
    bool loaded() const { return !pixels.empty() && width > 0 && height > 0; }
};
// The wrinkle map ("WRINKLE_FILE=") and the 1024 x 1024 noise texture of the
// metallic yarns, with the mean values their loaders compute.
extern GreyImage wrinkleMap;
extern GreyImage noiseTexture;
extern uint8_t wrinkleMapMean, noiseTextureMean;
