// An image file read whole into one pixel buffer through the load driver.
#pragma once

#include <cstdint>

// Probes `path`, then loads it with the image type the loader delivers
// (*type in: the wanted type): 0 bilevel ((width + 7) / 8 bytes a row),
// 1 indexed (width bytes, the 768-byte palette copied), 2 RGB (3 x width),
// 7 RGBA (4 x width). Rows come top-down. Resolutions of 0 become 100000
// (dpi x 1000). On success the buffer passes to the caller (free()) and the
// result is 1; on any failure 0 and no buffer is left behind.
int loadImageToMemory(const char *path, uint8_t **pixels, int *width, int *height, int *bytesPerRow, int *dpiX,
                      int *dpiY, int *type, uint8_t *palette);
