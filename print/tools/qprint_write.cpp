// qprint_write: writes an image file through one printer slot of libQprint,
// band by band, as the programs do. Used by the cross-checks of the tests.
//
//   qprint_write [options] INPUT OUTPUT
//
// INPUT is any image that libQload reads; it is loaded through the loader
// registry and written through the slot band by band.
// Options:
//   --slot N         printer slot (default: from OUTPUT's suffix)
//   --type T         job pixel type (default: the input's); 1 also asks the
//                    loader for an indexed image
//   --dpi D          resolution in dots per inch (default: the file's, else 300)
//   --band-rows N    rows per band (default: the whole image in one band)
//   --offset X,Y     page offsets in pixels
//   --command CMD    print command run on the finished file (OUTPUT is passed too)
//   --software NAME  software name written into the file
//   --lzw            LZW compression for TIFF
//   --png-level N    zlib level for PNG
//   --mul X,Y        repeat multipliers recorded in PNG (default: the file's)
//   --bidirectional  bidirectional printing (printer slots)
//   --microweave     MicroWeave asked for the job (Stylus slots)
// On the Stylus slots 7-24, --type 2 loads the input as an indexed image and
// sends indexed bands with their palette.
// The exit status is the job's result code.
#include "qload.h"
#include "qprint.h"

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    int type = -1;  // PrintPixelType
    int width = 0, height = 0;
    int stride = 0;
    int dpiX = 0, dpiY = 0;
    int mulX = 1, mulY = 1;
    std::vector<unsigned char> pixels;
    unsigned char palette[768] = {};
};

// Loads an image through libQload: detection, tryLoad, one loadBand for all
// rows, endLoad. Loom files delivered bottom-up are turned over.
bool loadImage(const char *path, int preferredType, Image &img) {
    int index = returnLoaderFunctions(0, path);
    TryLoadFn tryLoad = getTryLoad();
    if (index < 0 || index == 254 || !tryLoad) {
        fprintf(stderr, "qprint_write: %s: no loader reads this file\n", path);
        return false;
    }
    int type = preferredType, firstPart = 1;
    char info[512] = {};
    char bottomUp = 0;
    int rc = tryLoad(path, &type, &img.width, &img.height, &img.dpiX, &img.dpiY, &img.mulX, &img.mulY, img.palette,
                     info, &bottomUp, &firstPart, 1);
    LoadBandFn loadBand = getLoadBand();
    EndLoadFn endLoad = getEndLoad();
    if (rc != LOADER_OK) {
        fprintf(stderr, "qprint_write: %s: the loader failed with code %d\n", path, rc);
        if (endLoad) endLoad();
        return false;
    }
    int64_t stride = type == LOADER_BILEVEL ? (int64_t(img.width) + 7) / 8
                     : type == LOADER_INDEXED ? int64_t(img.width)
                     : type == LOADER_RGB     ? 3 * int64_t(img.width)
                     : type == LOADER_RGBA    ? 4 * int64_t(img.width)
                                              : -1;
    if (stride <= 0 || stride > INT32_MAX || img.height <= 0) {
        if (endLoad) endLoad();
        return false;
    }
    img.type = type == LOADER_RGB ? PRINT_RGB : type;
    img.stride = int(stride);
    img.pixels.resize(size_t(stride) * size_t(img.height));
    rc = loadBand ? loadBand(img.pixels.data(), img.height, img.stride) : LOADER_NO_MEMORY;
    if (endLoad) endLoad();
    if (rc != LOADER_OK) {
        fprintf(stderr, "qprint_write: %s: loading the rows failed with code %d\n", path, rc);
        return false;
    }
    if (bottomUp)
        for (int a = 0, b = img.height - 1; a < b; ++a, --b)
            std::swap_ranges(img.pixels.begin() + int64_t(a) * stride, img.pixels.begin() + int64_t(a + 1) * stride,
                             img.pixels.begin() + int64_t(b) * stride);
    return true;
}

int slotForSuffix(const std::string &out) {
    auto dot = out.rfind('.');
    std::string s = dot == std::string::npos ? "" : out.substr(dot + 1);
    if (s == "png") return 0;
    if (s == "gif") return 1;
    if (s == "jpg" || s == "jpeg") return 2;
    if (s == "pbm" || s == "ppm" || s == "pnm") return 3;
    if (s == "ps") return 4;
    if (s == "tif" || s == "tiff") return 5;
    if (s == "bmp") return 6;
    return -1;
}

int usage() {
    fprintf(stderr, "usage: qprint_write [--slot N] [--type T] [--dpi D] [--band-rows N] [--offset X,Y]\n"
                    "                    [--command CMD] [--software NAME] [--lzw] [--png-level N]\n"
                    "                    [--mul X,Y] [--bidirectional] [--microweave] INPUT OUTPUT\n");
    return 64;
}

}  // namespace

int main(int argc, char **argv) {
    int slot = -1, type = -1, dpi = 0, bandRows = 0, offX = 0, offY = 0, mulX = -1, mulY = -1, microWeave = 0;
    const char *command = nullptr, *software = nullptr;
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--lzw") setTiffLZW(1);
        else if (a == "--bidirectional") setBidirectionalPrinting(1);
        else if (a == "--microweave") microWeave = 1;
        else if (a.rfind("--", 0) != 0) files.push_back(argv[i]);
        else if (!(v = value())) return usage();
        else if (a == "--slot") slot = atoi(v);
        else if (a == "--type") type = atoi(v);
        else if (a == "--dpi") dpi = atoi(v);
        else if (a == "--band-rows") bandRows = atoi(v);
        else if (a == "--offset") sscanf(v, "%d,%d", &offX, &offY);
        else if (a == "--command") command = v;
        else if (a == "--software") software = v;
        else if (a == "--png-level") setPNGcompression(atoi(v));
        else if (a == "--mul") sscanf(v, "%d,%d", &mulX, &mulY);
        else return usage();
    }
    if (files.size() != 2) return usage();
    Image img;
    bool stylus = slot >= 7 && slot <= 24;
    bool indexed = type == PRINT_INDEXED || (stylus && type == PRINT_COLOUR);
    if (!loadImage(files[0], indexed ? LOADER_INDEXED : LOADER_RGB, img)) return 65;
    if (mulX < 0) mulX = img.mulX, mulY = img.mulY;
    setSystemPlib(mulX, mulY);
    int dpiX = dpi * 1000, dpiY = dpi * 1000;
    if (dpi <= 0) {
        dpiX = img.dpiX > 0 ? img.dpiX : 300000;
        dpiY = img.dpiY > 0 ? img.dpiY : dpiX;
    }
    if (slot < 0) slot = slotForSuffix(files[1]);
    if (slot < 0) return usage();
    if (type < 0) type = img.type;
    if (software) setSoftwareNamePlib(software);
    initPrintLib("../common/");
    setPrinterFunctions(slot);
    {
        // As the programs do: the slot's capabilities first (printer slots
        // record their model for the job).
        int bandTypes[5], nBandTypes, nResX, nResY, marginA, marginB, marginC, isFile;
        PrinterResolution resX[7], resY[7];
        const char *name = nullptr, *profile = nullptr;
        getPrinterInfo()(bandTypes, &nBandTypes, resX, &nResX, resY, &nResY, &marginA, &marginB, &marginC, &isFile,
                         &name, &profile);
    }
    setEnqueuePrintFile(files[1], command, 1);
    if (bandRows <= 0) bandRows = img.height;
    int code = getInitPrint()(type, microWeave, img.width, img.height, dpiX, dpiY, offX, offY);
    for (int row = 0; code == 0 && row < img.height; row += bandRows) {
        int n = img.height - row < bandRows ? img.height - row : bandRows;
        code = getPrintBand()(img.width, img.pixels.data() + static_cast<size_t>(row) * img.stride, img.stride,
                              row, n, img.type, img.palette);
    }
    return getEndPrint()(code);
}
