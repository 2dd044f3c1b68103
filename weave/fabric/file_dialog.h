// The presets of the one file dialog: for each file kind the folder and name
// it opens with (the remembered path of that kind), and its mode.
#pragma once

#include <string>

struct FileDialogPreset {
    int kind = 0;          // 0..59
    int listOnly = 0;      // 1: the list-only dialog (client data 100..159)
    int extraPanel = 0;    // the extra panel is shown (kinds 0, 1, 2, 20, 28, 29)
    std::string path;      // folder and name of the kind's remembered path
};

// The preset of client data `clientKind` (0..59, 100..159; kinds above 59
// take "PATH_FABRIC="). Kinds 4, 15 and 29 store the path they make back
// into their remembered path.
FileDialogPreset filePathPreset(int clientKind);

// The remembered paths that only the dialog keeps (kinds 13 and 19), and
// the folder kind 55 offers while "PRINT_OTHER_DST=" names nothing readable.
extern std::string dialogPath13, dialogPath19, defaultPrintDestination;
// The texture format of kind 29: 0 JPEG, 1 PNG, 2 TIFF.
extern int textureFormat;
const char *textureSuffix(int format);
// The suffix of the image format (0 png, 1 gif, 2 tif, 3 bmp).
const char *imageFormatSuffix(int format);
// `path` with its suffix (after the last '.' of its file name) replaced.
std::string withSuffix(const std::string &path, const char *suffix);
// Where a fabric save of the fabric at `path` goes: the path itself, but a
// fabric opened from a WIF draft is written beside it under the fabric
// suffix ".qlf", never over the draft.
std::string fabricSaveTarget(const std::string &path);
// The folder and the file name of a path ("." and the path without a '/').
std::string dialogFolder(const std::string &path);
std::string dialogFileName(const std::string &path);
// The folder the dialog opens in for `path`: its folder when that exists,
// else the nearest folder above it that does; a path without a folder of
// its own (empty, or relative: it would list the program's folder) gives
// `fallback` the same way. Empty when nothing exists.
std::string dialogStartFolder(const std::string &path, const std::string &fallback);
