// Test helpers of the raster readers: run one loader through the protocol,
// turn what it delivered into plain samples, and ask ImageMagick for its
// decode of the same file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"

namespace rastertest {

struct Decoded {
    int tryCode = -1;
    int bandCode = -1;
    int type = 0, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 0, mulY = 0, firstPart = 0;
    char bottomUp = 0;
    unsigned char palette[768] = {};
    std::string info;
    int64_t stride = 0;
    std::vector<uint8_t> rows;
    // The result of the whole load: tryLoad's code, or loadBand's.
    int code() const { return tryCode != 0 ? tryCode : bandCode; }
};

// Registers the loader (with `reg`, or by detection when null), then tryLoad,
// loadBand over the whole image with `extraStride` spare bytes per row, and
// endLoad. Images of more than `maxPixels` pixels are only probed.
inline Decoded decode(void (*reg)(), const std::string &path, int preferredType = LOADER_RGB, int mode = 1,
                      int extraStride = 0, int64_t maxPixels = int64_t{1} << 26) {
    Decoded d;
    if (reg) reg();
    else returnLoaderFunctions(0, path.c_str());
    d.type = preferredType;
    char info[512] = {};
    d.tryCode = getTryLoad()(path.c_str(), &d.type, &d.width, &d.height, &d.dpiX, &d.dpiY, &d.mulX, &d.mulY,
                             d.palette, info, &d.bottomUp, &d.firstPart, mode);
    d.info = info;
    if (d.tryCode != 0) return d;
    if (mode != 0 && int64_t{d.width} * d.height <= maxPixels) {
        int64_t bpr = d.type == LOADER_BILEVEL ? (int64_t{d.width} + 7) / 8
                      : d.type == LOADER_INDEXED ? d.width
                      : d.type == LOADER_RGB     ? int64_t{d.width} * 3
                                                 : int64_t{d.width} * 4;
        d.stride = bpr + extraStride;
        d.rows.assign(static_cast<size_t>(d.stride * d.height), 0xA5);
        d.bandCode = getLoadBand()(d.rows.data(), d.height, static_cast<int>(d.stride));
    } else {
        d.bandCode = 0;
    }
    getEndLoad()();
    return d;
}

// Samples of a delivered image: RGBA, 8 bits each (alpha 255 unless the type
// carries it). Bilevel set bits are black.
inline qtest::Raster toRGBA(const Decoded &d) {
    qtest::Raster r;
    r.width = d.width;
    r.height = d.height;
    r.channels = 4;
    r.samples.resize(static_cast<size_t>(d.width) * d.height * 4);
    for (int y = 0; y < d.height; y++) {
        const uint8_t *row = d.rows.data() + y * d.stride;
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

}  // namespace rastertest
