// Batch conversions of the File menu: the design images of the image folder
// become PNG files (JPEG and PNG files optimised with outside tools), and the
// weave images of the weave folder are saved again in the chosen weave
// format; and the design image written as PNG.
#pragma once

#include <string>

// What the X side lends the conversions (each may be null).
struct BatchConvertHooks {
    void (*bell)() = nullptr;
    void (*showInfo)(const char *text) = nullptr;   // the information dialog
    void (*showError)(const char *text) = nullptr;  // the error dialog
    void (*cancelBandTimeout)() = nullptr;          // a pending band of an image load
    void (*weaveOperation)(int number) = nullptr;   // a weave operation as its menu runs it
    void (*checkWeave)() = nullptr;                 // the draft check ("0")
};
extern BatchConvertHooks batchConvertHooks;

// Writes the design image to PATH_IMAGES= as PNG: 8 bits with the palette of
// the first 256 design colours for an indexed design, 24 bits otherwise, at
// the design's resolutions. 1 written (the writer reported success), 2 the
// job goes on in the background, 0 not written (message 41 shown when
// memory ran out).
int saveJacquardImageAsPng();

// The image folder (PATH_IMAGES=) converted; the totals.
struct ImageConversionTotals {
    int count = 0;
    long long before = 0, after = 0;
    std::string text;  // what the information dialog shows ("" nothing counted)
};
// Runs the conversion; -1 when the folder name is too short (the bell) or the
// folder cannot be opened, else the number of files counted.
int convertImageDatabase(ImageConversionTotals *totals = nullptr);

// The weave folder (PATH_WEAVES=) saved again in the weave format chosen;
// `mask` bit 1 inverts each weave, bits 2, 4, 8 run weave operations 9, 10,
// 11. 1 done, 0 stopped at a file that does not load (its path in the error
// dialog), -1 no folder.
int convertWeaveDatabase(int mask);
// The path a weave is saved under: the "jc3"/"jc4" rule, then the suffix of
// weave format `format`.
std::string convertedWeavePath(const std::string &path, int format);
