#include "shell/image_memory.h"

#include <cstdlib>
#include <cstring>

#include "iconio/qiconio.h"
#include "shell/loaddriver.h"

void beep();

namespace {

// The state of the one load (the driver runs one load at a time).
struct MemoryLoad {
    uint8_t *pixels = nullptr;
    int width = 0, height = 0, bytesPerRow = 0, type = 0;
    int dpiX = 0, dpiY = 0, bottomUp = 0;
    uint8_t palette[768] = {};
    int ended = 0, status = 0;
} m;

int startMemory(int type, int width, int height, int dpiX, int dpiY, int, int, int bottomUp, unsigned char *palette,
                unsigned char **buffer, int *bytesPerRow, int *rowsPerBand, int *advance) {
    std::free(m.pixels);
    m.pixels = nullptr;
    switch (type) {
    case 0: m.bytesPerRow = (width + 7) / 8; break;
    case 1:
        m.bytesPerRow = width;
        if (palette) std::memcpy(m.palette, palette, sizeof m.palette);
        break;
    case 2: m.bytesPerRow = 3 * width; break;
    case 7: m.bytesPerRow = 4 * width; break;
    default: break;
    }
    // Mend: another pixel type, or no width or height, is refused (2) rather
    // than allocated with the row length of the load before, which would give
    // a buffer of the wrong size for the loader to write into (the state is
    // cleared for each load, so such a row length is 0 here).
    if (width <= 0 || height <= 0 || m.bytesPerRow <= 0) return 2;
    m.pixels = static_cast<uint8_t *>(std::calloc(size_t(m.bytesPerRow), size_t(height)));
    if (!m.pixels) return 2;
    m.type = type;
    m.width = width;
    m.height = height;
    m.dpiX = dpiX;
    m.dpiY = dpiY;
    m.bottomUp = bottomUp;
    *buffer = m.pixels;
    *bytesPerRow = m.bytesPerRow;
    *rowsPerBand = height;
    *advance = 1;
    return 0;
}

int rowsMemory(unsigned char *, int, int, int) { return 0; }

int endMemory(int status) {
    m.ended = 1;
    m.status = status;
    if (status != 0) {
        std::free(m.pixels);
        m.pixels = nullptr;
        beep();
    } else if (m.bottomUp && m.pixels) {
        reverseImageY(m.pixels, m.bytesPerRow, m.height);
    }
    return 0;
}

}  // namespace

int loadImageToMemory(const char *path, uint8_t **pixels, int *width, int *height, int *bytesPerRow, int *dpiX,
                      int *dpiY, int *type, uint8_t *palette) {
    if (pixels) *pixels = nullptr;
    int w = 0, h = 0, t = 0, first = 0;
    unsigned char loader = 255;
    if (loaderCount < 2) bindLoaderTable();
    const char *name = probeImageFile(path, &w, &h, &t, &loader, &first);
    if (!name || !*name || loader == 254 || loader == 255) return 0;
    m = MemoryLoad{};
    const int wanted = type ? *type : 2;
    if (loadImageWithCallbacks(path, startMemory, rowsMemory, endMemory, wanted, &loader) != 0) {
        std::free(m.pixels);
        m.pixels = nullptr;
        return 0;
    }
    // The driver may hand the bands over in time-outs: take them all now.
    while (loadBusy) deliverNextBand();
    if (!m.ended || m.status != 0 || !m.pixels) {
        std::free(m.pixels);
        m.pixels = nullptr;
        return 0;
    }
    if (pixels) *pixels = m.pixels;
    else std::free(m.pixels);
    m.pixels = nullptr;
    if (width) *width = m.width;
    if (height) *height = m.height;
    if (bytesPerRow) *bytesPerRow = m.bytesPerRow;
    if (dpiX) *dpiX = m.dpiX ? m.dpiX : 100000;
    if (dpiY) *dpiY = m.dpiY ? m.dpiY : 100000;
    if (type) *type = m.type;
    if (palette && m.type == 1) std::memcpy(palette, m.palette, sizeof m.palette);
    return 1;
}
