// What pictol's program walks read from the screen: a screenshot of a
// window with its pixels, colour blocks and icons found in it, and the
// indexed test picture of six colours with its areas. Include it after the
// Qt headers (it includes pictol_xdo.h, whose Xlib macros clash with Qt's).
#pragma once

#include "qtest.h"
#include "qxvfb.h"

#include "pictol_xdo.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace pictolwalk {

// The six colours of the indexed picture, with unequal areas: a top band,
// two stripes at the left, a bottom band, a block at the right, the ground.
constexpr int kSix[6][3] = {{235, 225, 215}, {200, 30, 40}, {30, 150, 60},
                            {40, 60, 190},  {220, 190, 30}, {120, 40, 150}};
// A pixel of each colour's area, in picture coordinates.
constexpr int kSample[6][2] = {{30, 20}, {30, 3}, {5, 20}, {14, 20}, {30, 35}, {55, 20}};

inline int sixIndex(int x, int y)
{
    if (y < 8) return 1;
    if (x < 10) return 2;
    if (x < 18) return 3;
    if (y > 30) return 4;
    if (x > 50) return 5;
    return 0;
}

// ImageMagick's convert with `args` (input files and options), writing
// `format` + `out`. The walks make the same pictures in several tests, and
// convert costs a second of processor time when it reduces colours: a
// picture made once is written again from the first result when the inputs
// (by their contents and extension, not their folder), the options and the
// format are the same.
inline bool convertOnce(const std::vector<std::string> &args, const std::string &format, const std::string &out)
{
    static std::map<std::string, std::vector<uint8_t>> made;
    std::string key = format;
    for (const std::string &a : args) {
        key += '\n';
        struct stat st {};
        if (stat(a.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const std::vector<uint8_t> data = qtest::readFile(a);
            const size_t dot = a.rfind('.');
            key += "file " + (dot == std::string::npos ? std::string() : a.substr(dot)) + " " +
                   std::to_string(data.size()) + "\n";
            key.append(data.begin(), data.end());
        } else {
            key += "arg " + a;
        }
    }
    const auto known = made.find(key);
    if (known != made.end()) return qtest::writeFile(out, known->second);
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(format + out);
    if (qtest::run(argv) != 0) return false;
    std::vector<uint8_t> result = qtest::readFile(out);
    if (result.empty()) return false;
    made.emplace(std::move(key), std::move(result));
    return true;
}

// A binary PPM (P6) as an indexed PNG of 8 bits a pixel, its palette the
// colours in the order they first come in the rows, with the resolution Qt
// gives a new image (96 dpi): written here, as ImageMagick's colour
// reduction costs more than a second for each picture.
inline bool writeIndexedPng(const std::string &ppm, const std::string &png)
{
    qtest::Raster r;
    if (!qtest::parsePnm(std::vector<uint8_t>(ppm.begin(), ppm.end()), r) || r.channels != 3) return false;
    QImage img(r.width, r.height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const size_t i = (size_t(y) * r.width + x) * 3;
            const QRgb c = qRgb(r.samples[i], r.samples[i + 1], r.samples[i + 2]);
            qsizetype k = colours.indexOf(c);
            if (k < 0) {
                if (colours.size() == 256) return false;
                k = colours.size();
                colours.append(c);
            }
            img.scanLine(y)[x] = uchar(k);
        }
    img.setColorTable(colours);
    return img.save(QString::fromStdString(png), "PNG");
}

// The indexed picture of the six colours as a binary PPM.
inline std::string indexedPpm()
{
    std::string ppm = "P6\n60 40\n255\n";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            for (int k = 0; k < 3; ++k) ppm.push_back(char(kSix[sixIndex(x, y)][k]));
    return ppm;
}

// The indexed picture as a PNG that states a resolution of 96 dpi.
inline bool makeIndexedPicture(const std::string &png) { return writeIndexedPng(indexedPpm(), png); }

struct Shot {
    qtest::Raster r;
    bool take(const std::string &window, const std::string &file)
    {
        r = qtest::Raster();
        return qtest::saveWindow(window, "ppm:" + file) &&
               qtest::parsePnm(qtest::readFile(file), r) && r.channels == 3;
    }
    std::array<int, 3> at(int x, int y) const
    {
        const size_t i = (size_t(y) * r.width + x) * 3;
        return {int(r.samples[i]), int(r.samples[i + 1]), int(r.samples[i + 2])};
    }
    bool is(int x, int y, const int c[3]) const
    {
        const auto p = at(x, y);
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    }
    // The top-left corners of the 8 x 8 blocks of exactly this colour whose
    // corner lies in [x0, x1), in scan order (one per 28 x 28 neighbourhood).
    std::vector<std::pair<int, int>> blocks(const int c[3], int x0, int x1) const
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y + 8 <= r.height; ++y)
            for (int x = std::max(0, x0); x < std::min(x1, r.width - 8); ++x) {
                bool all = true;
                for (int j = 0; j < 8 && all; ++j)
                    for (int i = 0; i < 8 && all; ++i) all = is(x + i, y + j, c);
                if (!all) continue;
                bool near = false;
                for (const auto &b : out) near |= std::abs(b.first - x) < 20 && std::abs(b.second - y) < 20;
                if (!near) out.emplace_back(x, y);
            }
        return out;
    }
    int count(const int c[3], int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(y1, r.height); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, r.width); ++x) n += is(x, y, c);
        return n;
    }
    // Where the opaque pixels of an icon (RGBA PAM) lie, or (-1, -1).
    std::pair<int, int> find(const qtest::Raster &icon) const
    {
        for (int y = 0; y + icon.height <= r.height; ++y)
            for (int x = 0; x + icon.width <= r.width; ++x) {
                bool match = true;
                for (int j = 0; j < icon.height && match; ++j)
                    for (int i = 0; i < icon.width && match; ++i) {
                        const size_t k = (size_t(j) * icon.width + i) * 4;
                        if (icon.samples[k + 3] != 255) continue;
                        const auto p = at(x + i, y + j);
                        match = p[0] == icon.samples[k] && p[1] == icon.samples[k + 1] && p[2] == icon.samples[k + 2];
                    }
                if (match) return {x, y};
            }
        return {-1, -1};
    }
};

inline bool loadIcon(const std::string &name, const std::string &pam, qtest::Raster &icon)
{
    return convertOnce({qtest::runDir() + "/common/icons/" + name + ".png", "-depth", "8", "-alpha", "on"}, "pam:",
                       pam) &&
           qtest::parsePnm(qtest::readFile(pam), icon) && icon.channels == 4;
}

inline void click(const std::string &window, int x, int y, const std::string &button = "1",
           const std::vector<std::string> &extra = {})
{
    std::vector<std::string> args{"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(button);
    xdo(args);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

}  // namespace pictolwalk
