// Test support of the readers: loading a file through the registry as the
// programs do, byte writers for fixtures, fresh fixture names (the header
// cache keys on path and size, so every rewrite of a fixture needs a new
// name), and for the raster readers a comparison with ImageMagick's decode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qload.h"
#include "qmagick.h"
#include "qtest.h"

namespace qloadtest {

using Bytes = std::vector<uint8_t>;

// What one load delivered.
struct Loaded {
    int index = 0;  // the loader detection chose (loadPicks)
    int rc = -1;    // tryLoad's result
    int band = -1;  // loadBand's result (the first failing band's)
    int type = 0, width = 0, height = 0, dpiX = -1, dpiY = -1, mulX = 0, mulY = 0, firstPart = 0;
    char bottomUp = -1;
    unsigned char palette[768] = {};
    std::string info;
    int64_t stride = 0;
    Bytes pixels;  // height rows of `stride` bytes

    // The result of the whole load: tryLoad's code, or loadBand's.
    int code() const { return rc != 0 ? rc : band; }
    // A pixel of an indexed or bilevel image.
    int at(int x, int y) const {
        if (type == LOADER_BILEVEL) return (pixels[size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1;
        return pixels[size_t(y) * stride + x];
    }
    bool bit(int x, int y) const { return (pixels[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
    // The row of pick y as a text of 0 and 1.
    std::string row(int y) const {
        std::string s;
        for (int x = 0; x < width; x++) s += bit(x, y) ? '1' : '0';
        return s;
    }
    int setCount() const {
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) n += bit(x, y);
        return n;
    }
};

inline int64_t rowBytes(int type, int64_t width) {
    return type == LOADER_BILEVEL ? (width + 7) / 8
           : type == LOADER_INDEXED ? width
           : type == LOADER_RGB     ? width * 3
                                    : width * 4;
}

struct LoadRequest {
    int index = 0;                     // registry slot; 0: detection picks the loader
    void (*registration)() = nullptr;  // or the reader's registration function
    bool knownLoaderOnly = false;      // stop (rc -1) when detection finds no loader
    int type = 0;                      // the caller's preferred type
    int mode = 1;
    int stride = 0;                    // band stride; 0: the image's row bytes and `extraStride`
    int extraStride = 0;
    bool pickRows = false;             // rows of one bit a pixel whatever the type
    int bands = 1;                     // the image in this many bands
    uint8_t fill = 0xEE;               // what the band holds before loadBand
    int64_t maxPixels = INT64_MAX;     // larger images are only probed
};

// Registers the loader, then tryLoad, loadBand (in a load mode) and endLoad.
inline Loaded load(const std::string &path, const LoadRequest &q) {
    Loaded r;
    if (q.registration) q.registration();
    else r.index = returnLoaderFunctions(q.index, path.c_str());
    if (q.index) r.index = q.index;
    if (q.knownLoaderOnly && (r.index < 1 || r.index > 69)) return r;
    r.type = q.type;
    char info[512] = {};
    r.rc = getTryLoad()(path.c_str(), &r.type, &r.width, &r.height, &r.dpiX, &r.dpiY, &r.mulX, &r.mulY, r.palette,
                        info, &r.bottomUp, &r.firstPart, q.mode);
    r.info = info;
    if (r.rc != LOADER_OK) return r;
    if (q.mode != 0 && int64_t{r.width} * r.height <= q.maxPixels) {
        const int64_t bpr = q.pickRows ? (int64_t{r.width} + 7) / 8 : rowBytes(r.type, r.width);
        r.stride = q.stride ? q.stride : bpr + q.extraStride;
        r.pixels.assign(static_cast<size_t>(r.stride * r.height), q.fill);
        int done = 0;
        r.band = 0;
        for (int b = 0; b < q.bands && r.band == 0; b++) {
            int rows = b == q.bands - 1 ? r.height - done : r.height / q.bands;
            r.band = getLoadBand()(r.pixels.data() + size_t(done) * r.stride, rows, static_cast<int>(r.stride));
            done += rows;
        }
    }
    getEndLoad()();
    return r;
}

// The design and card readers: loader `index` (0: detection), optionally a
// stride of one's own and several bands.
inline Loaded load(int index, const std::string &path, int mode = 1, int strideOverride = 0, int bands = 1) {
    LoadRequest q;
    q.index = index;
    q.mode = mode;
    q.stride = strideOverride;
    q.bands = bands;
    return load(path, q);
}

// The dobby, loom and weaving-file readers: loader `index` (0: detection
// picks it; `index` tells which) in the given mode; in a load mode the band is
// fetched with `extraStride` padding bytes per row.
inline Loaded loadPicks(int index, const std::string &path, int mode = 1, int extraStride = 0) {
    LoadRequest q;
    q.index = index;
    q.knownLoaderOnly = true;
    q.mode = mode;
    q.extraStride = extraStride;
    q.pickRows = true;
    q.fill = extraStride ? 0xA5 : 0;
    Loaded r = load(path, q);
    if (r.rc == -1) r.type = -1;
    return r;
}

// The raster readers: registered with `reg`, or by detection when null;
// loadBand over the whole image with `extraStride` spare bytes per row.
// Images of more than `maxPixels` pixels are only probed (loadBand counts as
// done, as in a probe).
inline Loaded decode(void (*reg)(), const std::string &path, int preferredType = LOADER_RGB, int mode = 1,
                     int extraStride = 0, int64_t maxPixels = int64_t{1} << 26) {
    LoadRequest q;
    q.registration = reg;
    q.type = preferredType;
    q.mode = mode;
    q.extraStride = extraStride;
    q.fill = 0xA5;
    q.maxPixels = maxPixels;
    Loaded d = load(path, q);
    if (d.rc == 0 && d.band == -1) d.band = 0;
    return d;
}

// ---------------------------------------------------------------------------
// Byte writers.

inline void put16be(Bytes &b, size_t at, unsigned v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void put32be(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline void put16le(Bytes &b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32le(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
inline void append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// A builder of byte fixtures, appending.
struct ByteWriter {
    Bytes b;
    ByteWriter &u8(unsigned v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter &le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    ByteWriter &be16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    ByteWriter &le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    ByteWriter &be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    ByteWriter &text(const std::string &s) {
        for (char c : s) b.push_back(static_cast<uint8_t>(c));
        return *this;
    }
    ByteWriter &raw(const Bytes &v) {
        for (uint8_t c : v) b.push_back(c);
        return *this;
    }
    ByteWriter &fill(size_t n, unsigned v = 0) {
        b.insert(b.end(), n, static_cast<uint8_t>(v));
        return *this;
    }
    size_t size() const { return b.size(); }
};

// Bit order of a byte turned around (the loom files store the first shaft in
// bit 0, the image has it in the most significant bit).
inline uint8_t reversed(uint8_t v) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (v & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
    return r;
}

// ---------------------------------------------------------------------------
// Fixture files.

// Writes a fixture under a fresh name: "dir/7_name.ext" after "dir/6_name.ext"
// (`path` is updated).
inline bool writeFixture(std::string &path, const Bytes &data) {
    static int counter = 0;
    size_t slash = path.rfind('/');
    std::string base = path.substr(slash + 1);
    size_t mark = base.find('_');
    if (mark != std::string::npos && base.find_first_not_of("0123456789") == mark) base = base.substr(mark + 1);
    path = path.substr(0, slash + 1) + std::to_string(++counter) + "_" + base;
    return qtest::writeFile(path, data);
}

// Writes a fixture named `name` in `dir` and returns its path.
inline std::string writeFixture(const qtest::TempDir &dir, const std::string &name, const Bytes &bytes) {
    std::string path = dir.file(name);
    qtest::writeFile(path, bytes);
    return path;
}

inline std::string writeFixture(const qtest::TempDir &dir, const std::string &name, const std::string &text) {
    std::string path = dir.file(name);
    qtest::writeFile(path, text);
    return path;
}

// A temporary folder whose fixtures each get a fresh name "<stem><n><ending>".
struct FixtureDir : qtest::TempDir {
    int n = 0;
    std::string fresh(const std::string &stem, const std::string &ending) {
        return file(stem + std::to_string(n++) + ending);
    }
    std::string write(const std::string &stem, const std::string &ending, const Bytes &bytes) {
        std::string path = fresh(stem, ending);
        EXPECT_TRUE(qtest::writeFile(path, bytes));
        return path;
    }
    std::string write(const std::string &stem, const std::string &ending, const std::string &text) {
        std::string path = fresh(stem, ending);
        EXPECT_TRUE(qtest::writeFile(path, text));
        return path;
    }
};

// Sets the loaders' temporary-directory setting to $TMPDIR (or /tmp), once.
inline void useTempSetting() {
    static bool done = [] {
        const char *t = getenv("TMPDIR");
        llibSetTmpDir(t && *t ? t : "/tmp");
        return true;
    }();
    (void)done;
}

// A folder that lives as long as the test program, for the loaders' temporary
// directory setting: the private folder made below it must outlive every test.
inline const std::string &processTempBase() {
    static qtest::TempDir dir;
    return dir.path();
}

// ---------------------------------------------------------------------------
// Raster comparisons.

// Samples of a delivered image: RGBA, 8 bits each (alpha 255 unless the type
// carries it). Bilevel set bits are black.
inline qtest::Raster toRGBA(const Loaded &d) {
    qtest::Raster r;
    r.width = d.width;
    r.height = d.height;
    r.channels = 4;
    r.samples.resize(static_cast<size_t>(d.width) * d.height * 4);
    for (int y = 0; y < d.height; y++) {
        const uint8_t *row = d.pixels.data() + y * d.stride;
        for (int x = 0; x < d.width; x++) {
            uint16_t *o = &r.samples[(static_cast<size_t>(y) * d.width + x) * 4];
            o[3] = 255;
            switch (d.type) {
            case LOADER_BILEVEL: o[0] = o[1] = o[2] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255; break;
            case LOADER_INDEXED:
                for (int c = 0; c < 3; c++) o[c] = d.palette[row[x] * 3 + c];
                break;
            case LOADER_RGB:
                for (int c = 0; c < 3; c++) o[c] = row[x * 3 + c];
                break;
            default:
                for (int c = 0; c < 4; c++) o[c] = row[x * 4 + c];
            }
        }
    }
    return r;
}

// Any PNM/PAM raster widened to RGBA (grey repeated; alpha 255 when absent;
// samples scaled to 8 bits).
inline qtest::Raster widenToRGBA(const qtest::Raster &in, bool bitmap) {
    qtest::Raster r;
    r.width = in.width;
    r.height = in.height;
    r.channels = 4;
    r.samples.resize(static_cast<size_t>(in.width) * in.height * 4);
    const size_t n = static_cast<size_t>(in.width) * in.height;
    for (size_t i = 0; i < n; i++) {
        const uint16_t *s = &in.samples[i * in.channels];
        auto scale = [&](uint16_t v) -> uint16_t {
            if (bitmap) return v ? 0 : 255;
            return static_cast<uint16_t>((v * 255u + in.maxval / 2) / in.maxval);
        };
        uint16_t *o = &r.samples[i * 4];
        if (in.channels <= 2) o[0] = o[1] = o[2] = scale(s[0]);
        else
            for (int c = 0; c < 3; c++) o[c] = scale(s[c]);
        o[3] = in.channels == 2 ? scale(s[1]) : in.channels == 4 ? scale(s[3]) : 255;
    }
    return r;
}

inline bool haveImageMagick() { return qtest::haveTool("convert"); }

// ImageMagick's decode of a file: the raw samples with no colour management.
inline bool imageMagickDecode(const std::string &path, qtest::Raster &out) {
    std::string pam;
    if (qtest::run({"convert", path + "[0]", "-set", "colorspace", "sRGB", "-depth", "8", "pam:-"}, &pam) != 0)
        return false;
    qtest::Raster raw;
    if (!qtest::parsePnm(std::vector<uint8_t>(pam.begin(), pam.end()), raw)) return false;
    out = widenToRGBA(raw, false);
    return true;
}

// ImageMagick's decode of several files, each as imageMagickDecode gives it,
// with one start of convert. A file convert could not decode gives a raster
// of no pixels (width 0).
inline std::vector<qtest::Raster> imageMagickDecodeEach(const std::vector<std::string> &paths) {
    qtest::TempDir dir;
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < paths.size(); i++)
        commands.push_back({paths[i] + "[0]", "-set", "colorspace", "sRGB", "-depth", "8",
                            "pam:" + dir.file(std::to_string(i) + ".pam")});
    qtest::convertEach(commands);
    std::vector<qtest::Raster> decoded(paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
        qtest::Raster raw;
        if (qtest::parsePnm(qtest::readFile(dir.file(std::to_string(i) + ".pam")), raw))
            decoded[i] = widenToRGBA(raw, false);
    }
    return decoded;
}

// A netpbm tool's decode of a file (`command` followed by the path, the
// picture on its standard output), widened to RGBA. False when the tool
// fails or writes no picture.
inline bool netpbmDecode(const std::vector<std::string> &command, const std::string &path, qtest::Raster &out) {
    std::vector<std::string> argv = command;
    argv.push_back(path);
    std::string pnm;
    if (qtest::run(argv, &pnm) != 0) return false;
    qtest::Raster raw;
    if (!qtest::parsePnm(std::vector<uint8_t>(pnm.begin(), pnm.end()), raw)) return false;
    out = widenToRGBA(raw, pnm.size() > 1 && pnm[0] == 'P' && pnm[1] == '4');
    return true;
}

// Compares two RGBA rasters on colour, and on alpha when `alpha` is set.
// Returns a short description of the first difference beyond `tolerance`.
inline std::string compareRGBA(const qtest::Raster &a, const qtest::Raster &b, bool alpha, int tolerance = 0) {
    if (a.width != b.width || a.height != b.height)
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " + std::to_string(b.width) +
               "x" + std::to_string(b.height);
    const size_t n = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < (alpha ? 4 : 3); c++) {
            int d = int(a.samples[i * 4 + c]) - int(b.samples[i * 4 + c]);
            if (d > tolerance || d < -tolerance)
                return "pixel " + std::to_string(i % a.width) + "," + std::to_string(i / a.width) + " channel " +
                       std::to_string(c) + ": " + std::to_string(a.samples[i * 4 + c]) + " vs " +
                       std::to_string(b.samples[i * 4 + c]);
        }
    return "";
}

// A TIS/Actrom design header: 112 bytes of text with 14 commas, width at 0,
// height at 6, the part count at 106, byte 111 "0".
inline std::string tisHeader(int width, int height, int parts) {
    std::string s(112, 'x');
    char num[8];
    snprintf(num, sizeof num, "%05d", width);
    s.replace(0, 5, num);
    s[5] = ',';
    snprintf(num, sizeof num, "%05d", height);
    s.replace(6, 5, num);
    s[11] = ',';
    snprintf(num, sizeof num, "%03d", parts);
    s.replace(106, 3, num);
    s[109] = ',';
    for (int i = 0; i < 11; i++) s[size_t(20 + 7 * i)] = ',';
    s[111] = '0';
    return s;
}

}  // namespace qloadtest
