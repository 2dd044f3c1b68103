// mantel's texture panel and real-size measure without X: the panel's cell
// geometry, picking, swapping and deleting textures of the engine's list,
// the calibration mark's companion file, and the measure line's editing.
#pragma once

#include <string>
#include <vector>

#include "drape_engine/drape_records.h"

// ---- the panel ----
constexpr int kTextureCellHeight = 125;
constexpr int kTextureCellWidth = 200;
// The thumbnail of cell i: (5, i x 125), 100 x 120; its frame 99 x 119.
constexpr int kThumbX = 5, kThumbWidth = 100, kThumbHeight = 120;
constexpr int kFrameWidth = 99, kFrameHeight = 119;
// The calibration mark: 22 x 22 at (82, i x 125 + 77).
constexpr int kMarkX = 82, kMarkDy = 77, kMarkSize = 22;
// Icon-cell styles: a texture repeated 2 or more times in either direction,
// and the plain one.
constexpr int kCellStyleRepeated = 163, kCellStylePlain = 131;

// The panel's height for the last position (-1 when empty).
int texturePanelHeight(int last);
// The cells an exposure from y of the given height redraws: first ..
// *lastCell, never past the last texture; false when none.
bool texturePanelCells(int y, int height, int last, int *first, int *lastCell);
// The cell under a press at y: y / 125, at most last + 1 (the empty slot
// after the list); -1 for an empty list.
int textureCellAt(int y, int last);
int textureCellStyle(const DrapeTexture *texture);
// Whether pos holds a texture of the engine's list.
bool validTexturePosition(int pos);
// Exchanges the textures at a and b and renumbers both; false (nothing
// changed) unless both are valid and different.
bool swapTextures(int a, int b);
// Removes the texture at the current position: every map that uses it
// becomes a colour map without it, both undo rings drop it, its buffers are
// freed and the list closes up and is renumbered. The regions whose current
// map changed are added to *rerender (may be null). False, with nothing
// changed, when the current position holds no texture.
bool deleteCurrentTexture(std::vector<int> *rerender);

// The calibration mark's companion file of a texture: the folder of its
// relative reference (the default texture folder's parent raised by the
// reference's level count, the rest appended), then "/.<file name>."
// followed by the base name of the printer profile file. Empty without a
// reference or a file name.
std::string textureCalibrationCompanion(const char *relativeRef, const char *fileName,
                                        const std::string &defaultTextureFolder, const std::string &profilePath);

// ---- the measure ----
struct MeasureEditor {
    bool waiting = false;  // the first end is down, the second awaited
    int grabbed = 0;       // 0 none, 1 first end, 2 second end
    int rubberX = 0, rubberY = 0;
    bool rubberShown = false;
};
MeasureEditor &measureEditor();
// The end of a complete line within 8 image pixels of (x, y), the first
// end tested first: 1, 2, or 0.
int measureEndNear(const MeasureRecord &m, int x, int y);
// What a press at image point (x, y) did.
enum MeasurePress : int { kMeasureGrabbed = 1, kMeasureFirstEnd = 2, kMeasureSecondEnd = 3 };
int measurePress(MeasureRecord *m, int x, int y);
// A motion to (x, y): true when the line or the rubber line changed.
bool measureMotion(MeasureRecord *m, int x, int y);
// A release: true when a grab ended.
bool measureRelease(MeasureRecord *m);
// The reset of the editor: record cleared, typed length 0, no grab.
void resetMeasureEditor();
// setTextureScale (region, map, 1) on every map that has a texture.
void applyAllTextureScales();
