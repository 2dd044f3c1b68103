// Binary PNM reader: P4 (bitmap), P5 (grey map up to 255) and P6 (pixel map
// with maximum value 255).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "loader_internal.h"

namespace {

using qload::closeFile;

struct PnmState {
    FILE *file = nullptr;
    int64_t rowBytes = 0;  // bytes per row in the file
    int height = 0;
    int rowsDelivered = 0;
};

thread_local PnmState pnm;

int failLoadPnm(int code) {
    closeFile(pnm.file);
    return code;
}

int tryLoadPNM(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    closeFile(pnm.file);
    pnm = PnmState{};
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_CANNOT_READ;
    if (h[0] != 'P' || (h[1] != '4' && h[1] != '5' && h[1] != '6')) return LOADER_NOT_THIS;

    pnm.file = qbase::fopenRegularFile(path, "rb");
    if (!pnm.file) return LOADER_CANNOT_READ;
    char line[300];
    if (!fgets(line, sizeof line, pnm.file) || strlen(line) != 3 || line[0] != 'P' || line[2] != '\n')
        return failLoadPnm(LOADER_NOT_THIS);
    const char kind = line[1];
    if (kind != '4' && kind != '5' && kind != '6') return failLoadPnm(LOADER_NOT_THIS);

    if (!fgets(line, sizeof line, pnm.file)) return failLoadPnm(LOADER_DAMAGED);
    if (line[0] == '#') {
        snprintf(info, 512, "Pbm Plus type P%c\n%s", kind, line + 1);
        do {
            if (!fgets(line, sizeof line, pnm.file)) return failLoadPnm(LOADER_DAMAGED);
        } while (line[0] == '#');
    } else {
        snprintf(info, 512, "Pbm Plus type P%c\n%s", kind, "");
    }
    int w = 0, hgt = 0;
    if (sscanf(line, "%5d %5d\n", &w, &hgt) != 2 || w < 1 || w > 65520 || hgt < 1 || hgt > 65520)
        return failLoadPnm(LOADER_DAMAGED);

    if (kind == '4') {
        *type = LOADER_BILEVEL;
        pnm.rowBytes = (int64_t{w} + 7) / 8;
    } else {
        int maxValue = 0;
        if (!fgets(line, sizeof line, pnm.file) || sscanf(line, "%6d", &maxValue) != 1) return failLoadPnm(LOADER_DAMAGED);
        if (kind == '5') {
            if (maxValue < 2 || maxValue > 255) return failLoadPnm(LOADER_DAMAGED);
            for (int i = 0; i <= maxValue; i++) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] =
                static_cast<unsigned char>(i * 255 / maxValue);
            *type = LOADER_INDEXED;
            pnm.rowBytes = w;
        } else {
            if (maxValue != 255) return failLoadPnm(LOADER_DAMAGED);
            *type = LOADER_RGB;
            pnm.rowBytes = int64_t{w} * 3;
        }
    }
    // Rows are stored as they are: more rows than the bytes after the header
    // hold cannot be filled.
    const long dataStart = ftell(pnm.file);
    if (dataStart < 0 || !qload::claimWithin(hgt, pnm.rowBytes, qload::fileSize(pnm.file) - dataStart))
        return failLoadPnm(LOADER_DAMAGED);
    pnm.height = hgt;
    *width = w;
    *height = hgt;
    *dpiX = *dpiY = 0;
    *mulX = *mulY = 1;
    *bottomUp = 0;
    *firstPart = 1;
    return LOADER_OK;
}

int loadBandPNM(unsigned char *buffer, int rows, int stride) {
    if (!pnm.file) return LOADER_CANNOT_READ;
    if (rows > pnm.height - pnm.rowsDelivered) rows = pnm.height - pnm.rowsDelivered;
    if (rows <= 0) return LOADER_OK;
    const size_t rowBytes = static_cast<size_t>(pnm.rowBytes);
    if (stride == pnm.rowBytes) {
        size_t total = static_cast<size_t>(rows) * rowBytes;
        if (fread(buffer, 1, total, pnm.file) != total) return LOADER_DAMAGED;
    } else {
        for (int r = 0; r < rows; r++)
            if (fread(buffer + int64_t{r} * stride, 1, rowBytes, pnm.file) != rowBytes) return LOADER_DAMAGED;
    }
    pnm.rowsDelivered += rows;
    return LOADER_OK;
}

int endLoadPNM() {
    closeFile(pnm.file);
    return 0;
}

}  // namespace

extern "C" void registerLoadPBM(void) { registerLoader(tryLoadPNM, loadBandPNM, endLoadPNM); }
