// The body of the loaders' fuzz targets: each input goes to a fresh file in
// the process's private folder (the header cache keys on path and size) with
// the file name ending the reader needs, the reader is registered, the file
// is probed and/or loaded (tryLoad, then every row of the image in bands of
// at most `maxBytes` bytes, endLoad), and the file is removed again. Every
// image gets its bands: the targets run with -malloc_limit_mb=512, so a
// reader that takes more memory than its file's bytes can fill is a finding.
// The loaders' own limits are tested elsewhere.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "qbase/tempdir.h"
#include "qload.h"

namespace qfuzz {

struct Target {
    // The reader: a registry index for returnLoaderFunctions, or (when set)
    // the reader's registration function.
    int index = 0;
    void (*registration)() = nullptr;
    const char *ending = "";  // the input file's name ending

    // Run once, before the first input: settings such as the temporary
    // folder and outside commands.
    void (*setup)() = nullptr;
    // Writes the input itself (for readers of several files) and returns
    // the path to load; by default the input goes to one fresh file.
    std::string (*writeInput)(const uint8_t *data, size_t size) = nullptr;

    int type = LOADER_RGB;          // the caller's preferred type
    bool typeFromLastByte = false;  // indexed when the input's last byte is odd, else RGB
    int mode = 1;                   // mode of the load

    // Probe (mode 0) first. The load follows when the probe takes the file;
    // after a refusal only with `loadWhenRefused`.
    bool probe = false;
    bool loadWhenRefused = false;

    // The largest band: larger images are delivered in several bands (a
    // band is at least one row).
    int64_t maxBytes = int64_t{64} << 20;
    // The most bytes of rows delivered (at least one band): the weave and
    // fabric previews tile a small repeat over images of up to 65520 x 65520
    // that a file of a hundred bytes can rightly describe; what they hold
    // is allocated by the first band, and further rows repeat its work.
    int64_t maxDelivered = INT64_MAX;
    int padding = 0;               // bytes each band row is wider than the image's
    bool paddingFromSize = false;  // 0..3 extra bytes, from the input's size

    // Extra checks (abort on failure).
    bool checkInfo = false;      // the info text ends inside its buffer
    bool checkSameSize = false;  // the load reports a known type and the probe's (non-empty) size
    bool checkCodes = false;     // a refusal is one of the codes 2..7
    unsigned typesMask = 0;      // when set: the types (1 << type) an image may have
    int64_t maxWidth = -1, maxHeight = -1;  // when set: the sizes an image may have (from 0)
};

// Sets the loaders' temporary folder to the process's private folder.
inline void useTempDir() { llibSetTmpDir(qbase::privateTempDir().c_str()); }

// Bytes per row of `type` for `width` pixels, or -1.
inline int64_t rowBytes(int type, int64_t width) {
    switch (type) {
    case LOADER_BILEVEL: return (width + 7) / 8;
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return width * 3;
    case LOADER_RGBA: return width * 4;
    default: return -1;
    }
}

// Writes `size` bytes to a fresh file named "...<ending>" in the private
// folder and returns its path.
inline std::string writeInput(const char *ending, const uint8_t *data, size_t size) {
    static unsigned long counter = 0;
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) abort();
    const std::string path = dir + "/in" + std::to_string(++counter) + ending;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    return path;
}

struct Report {
    int code = 0, type = 0, width = 0, height = 0;
};

inline Report tryLoad(const Target &t, const std::string &path, int type, int mode) {
    if (t.registration) t.registration();
    else returnLoaderFunctions(t.index, path.c_str());
    Report r;
    r.type = type;
    r.width = r.height = -1;  // a reader that takes the file sets them
    int dpiX = 0, dpiY = 0, mulX = 0, mulY = 0, firstPart = 0;
    unsigned char palette[768] = {};
    char info[512];
    memset(info, 'x', sizeof info);  // the reader must end its text
    char bottomUp = 0;
    r.code = getTryLoad()(path.c_str(), &r.type, &r.width, &r.height, &dpiX, &dpiY, &mulX, &mulY, palette, info,
                          &bottomUp, &firstPart, mode);
    if (r.code == LOADER_OK) {
        if (t.checkInfo && !memchr(info, 0, sizeof info)) abort();
        if (t.typesMask && (r.type < 0 || r.type > 31 || !(t.typesMask & (1u << r.type)))) abort();
        if (t.maxWidth >= 0 && (r.width < 0 || r.width > t.maxWidth)) abort();
        if (t.maxHeight >= 0 && (r.height < 0 || r.height > t.maxHeight)) abort();
    } else if (t.checkCodes && (r.code < 2 || r.code > 7)) {
        abort();
    }
    return r;
}

// Runs one input through the target's reader.
inline int run(const Target &t, const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        if (t.setup) t.setup();
    }
    const std::string path = t.writeInput ? t.writeInput(data, size) : writeInput(t.ending, data, size);
    const int type = t.typeFromLastByte ? (size && (data[size - 1] & 1) ? LOADER_INDEXED : LOADER_RGB) : t.type;

    Report probe;
    if (t.probe) {
        probe = tryLoad(t, path, type, 0);
        bool load = t.loadWhenRefused;
        if (probe.code == LOADER_OK) {
            getEndLoad()();
            load = true;
        }
        if (!load) {
            unlink(path.c_str());
            return 0;
        }
    }

    Report r = tryLoad(t, path, type, t.mode);
    if (r.code == LOADER_OK) {
        const int64_t bpr = rowBytes(r.type, r.width);
        if (t.checkSameSize && (bpr <= 0 || r.height <= 0 || r.width != probe.width || r.height != probe.height))
            abort();
        const int64_t stride = bpr + t.padding + (t.paddingFromSize ? int64_t(size & 3) : 0);
        if (t.mode != 0 && bpr > 0 && r.height > 0 && stride <= INT32_MAX) {
            const int64_t bandRows = std::max<int64_t>(1, std::min<int64_t>(r.height, t.maxBytes / stride));
            std::vector<unsigned char> band(static_cast<size_t>(stride * bandRows));
            for (int64_t done = 0; done < r.height && (done == 0 || done * stride < t.maxDelivered);
                 done += bandRows) {
                const int rows = static_cast<int>(std::min<int64_t>(bandRows, r.height - done));
                if (getLoadBand()(band.data(), rows, static_cast<int>(stride)) != LOADER_OK) break;
            }
        }
        getEndLoad()();
    }
    unlink(path.c_str());
    return 0;
}

// The usual targets.

// A load through registry slot `index` (no probe).
inline Target loadTarget(int index, const char *ending) {
    Target t;
    t.index = index;
    t.ending = ending;
    return t;
}

// The raster readers: the caller's type from the last byte, a probe that
// checks the info text, then a load that must report the probe's size, with
// bands sometimes wider than the rows.
inline Target rasterTarget(void (*registration)(), const char *ending) {
    Target t;
    t.registration = registration;
    t.ending = ending;
    t.typeFromLastByte = true;
    t.probe = true;
    t.paddingFromSize = true;
    t.checkInfo = true;
    t.checkSameSize = true;
    return t;
}

// The dobby, loom and weaving-file readers: a probe, then a load (also after
// a refused probe), with bands sometimes wider than the rows.
inline Target loomTarget(int index, const char *ending) {
    Target t = loadTarget(index, ending);
    t.type = LOADER_BILEVEL;
    t.probe = true;
    t.loadWhenRefused = true;
    t.paddingFromSize = true;
    return t;
}

// The palette readers: an indexed or RGB image of at most 256 x 65536 by
// 65536 colours, loaded into rows five bytes wider than the image's.
inline Target paletteTarget(int index, const char *ending) {
    Target t = loadTarget(index, ending);
    t.padding = 5;
    t.typesMask = 1u << LOADER_INDEXED | 1u << LOADER_RGB;
    t.maxWidth = 256 * 65536;
    t.maxHeight = 65536;
    return t;
}

// The preview readers (which may call outside programs and other loaders):
// the loaders' temporary folder is the private one, images are loaded in
// bands of up to 4 MiB, and a refusal must be one of the loaders' codes.
inline Target previewTarget(int index, const char *ending) {
    Target t = loadTarget(index, ending);
    t.setup = useTempDir;
    t.maxBytes = int64_t{4} << 20;
    t.checkCodes = true;
    return t;
}

// Runs the input as it is and, when `fix` can set the check value of a copy
// right, the copy too, so that mutations get past the reader's check.
inline void runAlsoFixed(const Target &t, const uint8_t *data, size_t size, bool (*fix)(std::vector<uint8_t> &)) {
    run(t, data, size);
    std::vector<uint8_t> fixed(data, data + size);
    if (fix(fixed)) run(t, fixed.data(), fixed.size());
}

// Somet: a big-endian sum of the bytes from the third on, in the first two.
inline bool fixSometSum(std::vector<uint8_t> &b) {
    if (b.size() < 3) return false;
    unsigned sum = 0;
    for (size_t i = 2; i < b.size(); i++) sum += b[i];
    b[0] = static_cast<uint8_t>(sum >> 8);
    b[1] = static_cast<uint8_t>(sum);
    return true;
}

// UWF: the CRC of all but the last six bytes, big-endian, in the first two of them.
inline bool fixUwfCrc(std::vector<uint8_t> &b) {
    const size_t size = b.size();
    if (size < 6 || size >= (1u << 30)) return false;
    const int crc = crcUWF(0, b.data(), static_cast<int>(size - 6));
    b[size - 6] = static_cast<uint8_t>(crc >> 8);
    b[size - 5] = static_cast<uint8_t>(crc);
    return true;
}

}  // namespace qfuzz
