// Loads of one image through other loaders of the registry, for the drape
// project and vector preview loaders (not installed).
#pragma once

#include <cstdint>
#include <string>

namespace qload {

struct NestedImage {
    int type = 0, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1;
    unsigned char palette[768] = {};
    char info[512] = {};
};

// Full load of `path` through the JPEG, PNG, TIFF, GIF and PCX loaders (or
// PNG alone): the image stays in the thread's nested state until
// nestedRelease(). Returns 0 or the loaders' code (4 when a nested load is
// already running on this thread).
int nestedFullLoad(const char *path, bool pngOnly, NestedImage &out);

// Probe of `path`: the info text of the first loader that takes it (with
// the type, size and resolution it reported in `out`), or an empty text.
std::string nestedProbe(const char *path, bool pngOnly, NestedImage &out);

// Shared loadBand and endLoad of the nesting loaders.
int nestedLoadBand(unsigned char *buffer, int rows, int stride);
int nestedEndLoad();

}  // namespace qload
