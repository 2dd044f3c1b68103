// Small steps of the fabric properties section: putting a line back, the
// stored relative paths of overprint and wrinkle images, and the shade maps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Moves the stream back by the byte length of the line just read, so that
// the next reader sees it again. 1 when the stream moved.
int unreadLine(FILE *stream, const char *line);
// The same step under the name the TECH reader uses.
int seekBackOverLine(FILE *stream, const char *line);

// A stored text "NN/..." (two digits, at least 4 characters, a "/"): the
// directory of `currentPath` reduced NN times to its parent, followed by the
// text from its third character on. Any other text: no path.
std::optional<std::string> resolveFabricRelativePath(const char *stored, const std::string &currentPath);

// Shade maps: entry base x kShadeMapStride + k holds the colour of shade k
// (1..shades-1) of base colour `base` (0..49); kNoShade where none is given.
constexpr int kShadeMapStride = 30;
constexpr uint8_t kNoShade = 255;
// Reads a "B_MAP_X=" (side 0) or "B_MAP_Y=" (side 1) value of groups of
// `shades` letters into `map` (50 x kShadeMapStride entries). Weft letters
// become colours 25..49; a weft map whose shade letters all lie at "U" or
// later has them 20 higher and is lowered first. Letters outside "A".."Y"
// and a short last group are ignored.
void readShadeMap(const char *value, int side, int shades, std::vector<uint8_t> *map);
