// Image information and band-wise loading through libQload, for pictures the
// program shows itself (the window icon, the page logo).
#include "drape_engine/qdrape.h"

#include <cstring>
#include <sys/stat.h>

#include "qload.h"

namespace {

// Finds which libQload loader accepts a picture file, then hands out its pixels in bands, with one
// load open at a time. getImageInfo closes any earlier load, tries the detected loader and then
// the others, and the first to accept the file leaves its functions and sizes in gLoad. loadImage
// works from that state, so it delivers rows only after getImageInfo has succeeded. endImageLoad
// closes the load.
struct ImageLoad {
    LoadBandFn band = nullptr;
    EndLoadFn end = nullptr;
    int type = 0;
    int width = 0;
    int height = 0;
    int rowsDone = 0;
    char info[512] = {};
};

ImageLoad gLoad;
int gInfoCode = LOADER_OK;

void finishLoad()
{
    if (gLoad.end) gLoad.end();
    // Clearing the record drops the end function, so a second call finds nothing to close.
    gLoad = ImageLoad{};
}

bool tryIndex(int index, const char *path, DrapeImageInfo &out, int *code = nullptr)
{
    returnLoaderFunctions(index, path);
    TryLoadFn tryLoad = getTryLoad();
    if (!tryLoad) return false;
    int type = LOADER_RGB, w = 0, h = 0, dx = 0, dy = 0, mx = 1, my = 1, firstPart = 0;
    char bottomUp = 0;
    unsigned char palette[768] = {};
    char info[512] = {};
    const int rc = tryLoad(path, &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bottomUp, &firstPart, 1);
    if (code) *code = rc;
    if (rc != LOADER_OK) return false;
    // Forces an end to the text even if the loader filled all 512 bytes.
    info[sizeof info - 1] = '\0';
    gLoad.band = getLoadBand();
    gLoad.end = getEndLoad();
    gLoad.type = type;
    gLoad.width = w;
    gLoad.height = h;
    std::memcpy(gLoad.info, info, sizeof info);
    out.width = w;
    out.height = h;
    out.type = type;
    out.dpiX = dx;
    out.dpiY = dy;
    std::memcpy(out.palette, palette, sizeof palette);
    return true;
}

}  // namespace

const char *getImageInfo(const char *path, DrapeImageInfo *info)
{
    finishLoad();
    DrapeImageInfo local;
    DrapeImageInfo &out = info ? *info : local;
    out = DrapeImageInfo{};
    struct stat st;
    gInfoCode = LOADER_CANNOT_READ;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return gLoad.info;
    gInfoCode = LOADER_OK;
    int detected = returnLoaderFunctions(0, path);
    // Stays at this value if detection gives no usable index; codes from the fallback loop are not
    // kept.
    int detectedCode = LOADER_NOT_THIS;
    if (detected >= 1 && detected < LOADER_COUNT && tryIndex(detected, path, out, &detectedCode)) return gLoad.info;
    for (int i = 1; i < LOADER_COUNT; i++) {
        if (i == detected) continue;
        if (tryIndex(i, path, out)) return gLoad.info;
    }
    gInfoCode = detectedCode == LOADER_OK ? LOADER_NOT_THIS : detectedCode;
    return gLoad.info;
}

int loadImage(unsigned char *buffer, int rows, int stride)
{
    if (!gLoad.band || !buffer || rows < 0) return LOADER_CANNOT_READ;
    // Trims the last band: with height 100 and 96 rows done, a request for 8 becomes 4. Once no
    // rows remain, the call returns LOADER_OK and leaves the buffer untouched.
    if (rows > gLoad.height - gLoad.rowsDone) rows = gLoad.height - gLoad.rowsDone;
    if (rows <= 0) return LOADER_OK;
    int rc = gLoad.band(buffer, rows, stride);
    if (rc != LOADER_OK) return rc;
    if (gLoad.type == LOADER_RGBA) {
        // Four-byte pixels go out alpha first: A, R, G, B.
        for (int r = 0; r < rows; r++) {
            unsigned char *p = buffer + static_cast<long>(r) * stride;
            for (int x = 0; x < gLoad.width; x++, p += 4) {
                unsigned char a = p[3];
                p[3] = p[2];
                p[2] = p[1];
                p[1] = p[0];
                p[0] = a;
            }
        }
    }
    // Counted only after the band succeeds, so a failed band does not use up rows.
    gLoad.rowsDone += rows;
    return LOADER_OK;
}

void endImageLoad() { finishLoad(); }

int getImageInfoCode() { return gInfoCode; }
