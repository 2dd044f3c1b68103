// qload: loads one file through libQload and prints what the loader reports,
// or writes the decoded pixels as PBM/PPM/PAM to standard output.
// With --ppm standard output carries the image alone: whatever the readers
// print (information texts, section lists, diagnostics) goes to standard
// error, so the stream can be piped into another program.
//
//   qload [--type N] [--loader N] [--mode N] FILE
//   qload --ppm [--type N] [--loader N] FILE
//
// Without --loader the format is detected. --type presets the caller's
// preferred pixel type (the JPEG loader, for one, delivers 128 colours when 1
// is asked). --mode gives the tryLoad mode of the report (default 0, a probe;
// 1 also decodes the pixels).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <unistd.h>

#include "qload.h"

namespace {

const char *typeName(int type) {
    switch (type) {
    case LOADER_BILEVEL: return "bilevel";
    case LOADER_INDEXED: return "indexed";
    case LOADER_RGB: return "RGB";
    case LOADER_RGBA: return "RGB with alpha";
    default: return "unknown";
    }
}

const char *codeText(int code) {
    switch (code) {
    case LOADER_NO_MEMORY: return "out of memory, or the decoder failed";
    case LOADER_CANNOT_READ: return "the file cannot be opened or read";
    case LOADER_BUSY: return "a load is already running, or the decoder failed";
    case LOADER_UNSUPPORTED: return "this variant of the format is not supported";
    case LOADER_NOT_THIS: return "the file is not in this loader's format";
    case LOADER_DAMAGED: return "the file is damaged or truncated, or its size is out of limits";
    default: return "the load failed";
    }
}

// The failure of loader `index` on `path`, with the variant the reader
// named when it refused one.
void reportFailure(const char *path, int index, int rc) {
    const char *variant = rc == LOADER_UNSUPPORTED || rc == LOADER_NOT_THIS ? loaderUnsupportedVariant(path) : "";
    fprintf(stderr, "qload: %s: loader %d (%s) failed with code %d: %s%s%s\n", path, index, returnLoaderString(index),
            rc, codeText(rc), *variant ? ": " : "", variant);
}

int usage() {
    fputs("usage: qload [--ppm] [--type N] [--loader N] [--mode N] FILE\n", stderr);
    return 2;
}

bool parseInt(const char *text, int &value) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
    value = int(v);
    return true;
}

int64_t rowBytes(int type, int64_t width) {
    switch (type) {
    case LOADER_BILEVEL: return (width + 7) / 8;
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return 3 * width;
    case LOADER_RGBA: return 4 * width;
    default: return -1;
    }
}

// Where the image goes: the standard output the program was started with.
FILE *imageOut = stdout;

bool writeAll(const void *data, size_t size) { return size == 0 || fwrite(data, 1, size, imageOut) == size; }

// Keeps the standard output the program was started with for the image and
// points file descriptor 1 (and so every printf of a reader) at standard
// error. False when the descriptors cannot be set up.
bool keepStdoutForImage() {
    fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    if (fd < 0) return false;
    imageOut = fdopen(fd, "wb");
    if (!imageOut) {
        close(fd);
        imageOut = stdout;
        return false;
    }
    return dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
}

// The netpbm head of the image.
bool writeHead(int type, int width, int height) {
    char head[128];
    switch (type) {
    case LOADER_BILEVEL: snprintf(head, sizeof head, "P4\n%d %d\n", width, height); break;
    case LOADER_INDEXED:
    case LOADER_RGB: snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height); break;
    case LOADER_RGBA:
        snprintf(head, sizeof head, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 width, height);
        break;
    default: return false;
    }
    return writeAll(head, strlen(head));
}

// Writes rows of the image (palette indices become R, G, B through `line`,
// one row long).
bool writeRows(int type, int width, int rows, const unsigned char *pixels, int64_t stride,
               const unsigned char *palette, unsigned char *line) {
    if (type != LOADER_INDEXED) return writeAll(pixels, size_t(stride) * size_t(rows));
    for (int y = 0; y < rows; y++) {
        const unsigned char *row = pixels + int64_t(y) * stride;
        for (int x = 0; x < width; x++) memcpy(line + size_t(x) * 3, palette + 3 * row[x], 3);
        if (!writeAll(line, size_t(width) * 3)) return false;
    }
    return true;
}

// Loaders that deliver the rows top-down over successive loadBand calls,
// so that the image can be written band by band as it is decoded.
bool deliversInBands(int index) {
    switch (index) {
    case 1:   // GIF (not interlaced)
    case 2:   // PNG (an interlaced one is decoded whole on the first band)
    case 4:   // JPEG
    case 5:   // TIFF
    case 11:  // PBM, PGM, PPM
    case 23:  // BMP (each band's rows sought out, bottom first in the file)
        return true;
    default: return false;
    }
}

struct FreeDeleter {
    void operator()(unsigned char *p) const { free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

}  // namespace

int main(int argc, char **argv) {
    bool ppm = false;
    int preferred = LOADER_RGB;
    int index = 0;
    int mode = -1;
    const char *path = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--ppm") {
            ppm = true;
        } else if (a == "--type" || a == "--loader" || a == "--mode") {
            int value;
            if (i + 1 >= argc || !parseInt(argv[i + 1], value)) return usage();
            (a == "--type" ? preferred : a == "--loader" ? index : mode) = value;
            i++;
        } else if (a == "--") {
            if (i + 1 < argc) path = argv[++i];
            break;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage();
        } else {
            path = argv[i];
        }
    }
    if (!path) return usage();
    if (ppm && !keepStdoutForImage()) {
        fprintf(stderr, "qload: cannot set up the output: %s\n", strerror(errno));
        return 1;
    }
    if (mode < 0) mode = ppm ? 1 : 0;
    if (ppm) mode = mode == 0 ? 1 : mode;
    if (index < 0 || index >= LOADER_COUNT) {
        fprintf(stderr, "qload: loader index %d is outside 1..%d\n", index, LOADER_COUNT - 1);
        return 2;
    }

    if (index == 0) {
        index = returnLoaderFunctions(0, path);
        if (index == -1) {
            fprintf(stderr, "qload: %s: the name is too short\n", path);
            return 1;
        }
        if (index == 254) {
            fprintf(stderr, "qload: %s: no loader reads this file\n", path);
            return 1;
        }
    } else {
        returnLoaderFunctions(index, path);
    }
    TryLoadFn tryLoad = getTryLoad();
    if (!tryLoad) {
        fprintf(stderr, "qload: loader %d is not available\n", index);
        return 1;
    }

    int type = preferred, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1, firstPart = 1;
    unsigned char palette[768] = {};
    char info[512] = {};
    char bottomUp = 0;
    int rc = tryLoad(path, &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp, &firstPart,
                     mode);
    info[sizeof info - 1] = '\0';
    if (rc != LOADER_OK) {
        reportFailure(path, index, rc);
        return 1;
    }
    LoadBandFn loadBand = getLoadBand();
    EndLoadFn endLoad = getEndLoad();

    if (!ppm) {
        printf("loader: %d %s\n", index, returnLoaderString(index));
        printf("type: %d %s\n", type, typeName(type));
        printf("width: %d\nheight: %d\n", width, height);
        printf("resolution: %d %d\n", dpiX, dpiY);
        printf("repeat: %d %d\n", mulX, mulY);
        printf("bottom-up: %d\n", bottomUp ? 1 : 0);
        printf("first part: %d\n", firstPart);
        printf("info: %s\n", info);
    }
    if (mode == 0 && !ppm) {
        if (endLoad) endLoad();
        return 0;
    }

    int64_t stride = rowBytes(type, width);
    if (stride <= 0 || stride > INT32_MAX || height <= 0 || width <= 0) {
        if (endLoad) endLoad();
        fprintf(stderr, "qload: %s: the loader reported type %d, %d x %d, which cannot be decoded\n", path, type,
                width, height);
        return 1;
    }
    // The rows go out as they are decoded when the loader delivers them in
    // bands; otherwise the whole image is decoded first. The buffer comes
    // from calloc: fresh pages are already clear, so each page is touched
    // once, by the decoder.
    const bool streamed = ppm && deliversInBands(index);
    // Bands of whole groups of 16 rows (the JPEG decoder's row groups).
    const int64_t bandRows =
        streamed ? std::min<int64_t>(std::max<int64_t>((int64_t(1) << 18) / stride / 16, 1) * 16, height) : height;
    Buffer pixels(static_cast<unsigned char *>(calloc(size_t(stride * bandRows), 1)));
    Buffer line(ppm && type == LOADER_INDEXED ? static_cast<unsigned char *>(malloc(size_t(width) * 3)) : nullptr);
    if (!pixels || (ppm && type == LOADER_INDEXED && !line)) {
        if (endLoad) endLoad();
        fprintf(stderr, "qload: %s: not enough memory for %d x %d pixels\n", path, width, height);
        return 1;
    }
    bool written = !ppm || writeHead(type, width, height);
    rc = loadBand ? LOADER_OK : LOADER_NO_MEMORY;
    for (int64_t first = 0; first < height && rc == LOADER_OK && written; first += bandRows) {
        const int rows = int(std::min<int64_t>(bandRows, height - first));
        rc = loadBand(pixels.get(), rows, int(stride));
        if (rc == LOADER_OK && ppm) written = writeRows(type, width, rows, pixels.get(), stride, palette, line.get());
    }
    if (endLoad) endLoad();
    if (rc != LOADER_OK) {
        reportFailure(path, index, rc);
        return 1;
    }
    if (!written || (ppm && fflush(imageOut) != 0)) {
        fprintf(stderr, "qload: cannot write the image: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
