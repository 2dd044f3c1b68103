// mantel's label overlay: the placeholders of the six caption lines and the
// size rule of the label font. Logic only, no X (drawLabels and the panel's
// callbacks are in labels_x.cpp).
#pragma once

#include <functional>
#include <string>

// What the placeholders of a label stand for.
struct LabelContext {
    std::string projectFile;      // the project's path, empty without one
    int width = 0, height = 0;    // the image
    std::string textureFiles[6];  // file names of textures 1..6, empty when none
};

// The project file's name as labels and headers show it: its base name, cut
// at the "." 6 characters from its end when it is longer than 7 characters
// (".drape" removed).
std::string labelProjectName(const std::string &path);
// A texture's name as "$T1".."$T6" show it: the name without an extension of
// 1 to 5 characters, then the text before its first "_".
std::string labelTextureName(const std::string &fileName);
// Replaces the first occurrence of each placeholder, in this order: "$F" the
// project's name, "$D" the folder that holds the project, "$E" the folder
// above it, "$X" and "$Y" the image size, "$N" a line end, "$T1".."$T6" the
// names of textures 1..6 (kept as typed when the texture has no file name).
// The text may grow to any length.
std::string expandLabelPlaceholders(const std::string &text, const LabelContext &context);
// The context of the program's state: the project last read or written, the
// image size and the texture list.
LabelContext drapeLabelContext();

// The font size rule: the pixel size is trunc(fontHeight x s) with s = 1.0,
// lowered by 0.05 while x plus the first line's width at that size exceeds
// the image width, and no further once s is 0.2. widthAt gives the first
// line's width at a pixel size. Returns the steps of s in twentieths (20 for
// 1.0, at least 4).
int labelScaleSteps(int fontHeight, int x, int imageWidth, const std::function<int(int pixelSize)> &widthAt);
inline int labelPixelSize(int fontHeight, int steps) { return fontHeight * steps / 20; }

// The project file last read or written ("" before any), kept by the file
// part.
const std::string &drapeProjectFile();
